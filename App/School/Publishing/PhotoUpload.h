#pragma once
// The upload of a publication's photos: a multipart POST to "http://<serverIp>/api/uploadFile"
// with the field `username` (the user's id) and one JPEG part per photo, in order, named
// "参数1", "参数2" ... with the file name "test.jpg" and the type "image/jpg".

#include <vector>

#include "Platform/Graphics/Image.h"
#include "Platform/Net/HttpClient.h"

namespace photoupload {

inline constexpr double kJpegQuality = 0.5;

platform::HttpRequest request(const std::vector<platform::Image>& photos, const std::string& userId);

}  // namespace photoupload
