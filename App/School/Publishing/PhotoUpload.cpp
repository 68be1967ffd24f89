/*
 * Turns a user id and a list of photos into one multipart request for the photo upload, the id
 * first and the photos after it in their given order.
 */
#include "App/School/Publishing/PhotoUpload.h"

#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"

namespace photoupload {

platform::HttpRequest request(const std::vector<platform::Image>& photos, const std::string& userId) {
    std::vector<platform::MultipartPart> parts{platform::MultipartPart::field("username", userId)};
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto jpeg = photos[i].jpegData(kJpegQuality);
        // Part names count from 1, so photos[0] goes as "参数1"; the file name is shared, which
        // leaves the part name to tell photos apart.
        parts.push_back(platform::MultipartPart::fileBytes("参数" + std::to_string(i + 1), "test.jpg", "image/jpg",
                                                           std::string(jpeg.begin(), jpeg.end())));
    }
    // Sent once: a repeated upload would store the photos twice.
    return backend::backendCall(
        platform::HttpRequest::postMultipart("http://" + backend::serverAddress() + "/api/uploadFile", std::move(parts)));
}

}  // namespace photoupload
