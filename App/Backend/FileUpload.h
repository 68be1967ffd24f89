#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Net/HttpClient.h"

// The backend's file upload: a multipart POST of the form field `username` (the user default
// `user_id`) and the file parts to "http://<serverIp>/api/uploadFile", neither signed nor with
// `GeneralParameters`. The answer lists one record per file part, in order, whose `fileurl`
// is where the stored file is served. The avatar, the notice and homework photos and the
// community's pictures go through it. Main thread; the answer arrives on the main queue.
namespace backend {

inline constexpr const char* kUploadPath = "/api/uploadFile";

// "http://<serverIp>/api/uploadFile".
std::string uploadUrl();

// The stored files' addresses in part order (an element without a text `fileurl` gives ""),
// or nothing when the transfer failed or the answer is not a JSON list.
using UploadCompletion = std::function<void(const std::optional<std::vector<std::string>>& fileUrls)>;

platform::HttpRequestHandle uploadFiles(std::vector<platform::MultipartPart> files, UploadCompletion done,
                                        std::shared_ptr<platform::HttpClient> client = nullptr);

}  // namespace backend
