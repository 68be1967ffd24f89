#pragma once
// The backend's upload endpoint, "http://<serverIp>/api/uploadFile": one multipart POST with
// the field `username` (the user default `user_id`), the caller's further fields, then the
// file parts. The backend answers a JSON array with one `{fileurl, filelength}` per stored
// file, in the parts' order.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Net/HttpClient.h"

namespace backend {

// A picture part as the community sends them: JPEG bytes named "uploadimg", of type
// "image/jpg", under the given file name.
platform::MultipartPart pictureUploadPart(std::string jpegBytes, std::string fileName);

platform::HttpRequest uploadRequest(std::vector<platform::MultipartPart> files,
                                    std::vector<platform::MultipartPart> fields = {});

struct UploadedFile {
    std::string fileurl;
    std::string filelength;
};
// The stored files; nothing when the transfer failed or the answer is not a JSON array (the
// backend's refusal is an object).
std::optional<std::vector<UploadedFile>> uploadedFiles(const platform::HttpResponse& response);

}  // namespace backend
