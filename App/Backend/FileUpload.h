#pragma once
// The backend's file upload: a multipart POST of the form field `username` (the user default
// `user_id`), the caller's further fields and the file parts to "http://<serverIp>/api/uploadFile",
// neither signed nor with `GeneralParameters`. The answer lists one record per file part, in
// order, whose `fileurl` is where the stored file is served. The avatar, the notice and homework
// photos and the community's pictures go through it. Main thread; the answer arrives on the main
// queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Image.h"
#include "Platform/Net/HttpClient.h"

namespace backend {

inline constexpr const char* kUploadPath = "/api/uploadFile";

// "http://<serverIp>/api/uploadFile".
std::string uploadUrl();

// A picture part as the community sends them: JPEG bytes named "uploadimg", of type
// "image/jpg", under the given file name.
platform::MultipartPart pictureUploadPart(std::string jpegBytes, std::string fileName);

platform::HttpRequest uploadRequest(std::vector<platform::MultipartPart> files,
                                    std::vector<platform::MultipartPart> fields = {});

// Photos into an album: a multipart POST to "http://<serverIp>/api/UploadClassAlbum.do?" of the
// text fields `school_id`, `class_id`, `register_name` (the user default `user_id`) and
// `album_id`, then one picture part per photo (JPEG at quality 0.5, each named "asdf.jpg"), in
// order. Its answer's content says nothing: a transfer the client accepts is the success.
inline constexpr const char* kAlbumUploadPath = "/api/UploadClassAlbum.do?";
struct AlbumUpload {
    std::string schoolId, classId, albumId;
};
platform::HttpRequest albumUploadRequest(const AlbumUpload& target, const std::vector<platform::Image>& photos);

struct UploadedFile {
    std::string fileurl;
    std::string filelength;
};
// The stored files; nothing when the transfer failed or the answer is not a JSON array (the
// backend's refusal is an object).
std::optional<std::vector<UploadedFile>> uploadedFiles(const platform::HttpResponse& response);

// The stored files' addresses in part order (an element without a text `fileurl` gives ""),
// or nothing when the transfer failed or the answer is not a JSON list.
using UploadCompletion = std::function<void(const std::optional<std::vector<std::string>>& fileUrls)>;

platform::HttpRequestHandle uploadFiles(std::vector<platform::MultipartPart> files, UploadCompletion done,
                                        std::shared_ptr<platform::HttpClient> client = nullptr);

}  // namespace backend
