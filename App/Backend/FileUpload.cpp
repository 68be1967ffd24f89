/*
 * Builds the multipart requests for picture and album uploads and turns their answers into a list
 * of uploaded files. Addresses come from the current server address, the user's id from the user
 * defaults, and both requests pass through backendCall, since a repeated upload could store a
 * picture twice. uploadFiles sends the general form and reports the list, or nullopt on failure,
 * to its completion.
 */
#include "App/Backend/FileUpload.h"

#include "App/Backend/Answers.h"
#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"

namespace backend {

std::string uploadUrl() { return "http://" + serverAddress() + kUploadPath; }

platform::MultipartPart pictureUploadPart(std::string jpegBytes, std::string fileName) {
    return platform::MultipartPart::fileBytes("uploadimg", std::move(fileName), "image/jpg", std::move(jpegBytes));
}

platform::HttpRequest uploadRequest(std::vector<platform::MultipartPart> files,
                                    std::vector<platform::MultipartPart> fields) {
    // Parts go out as username, then the caller's fields, then the files. Without a stored user_id
    // the username is sent empty rather than left out.
    std::vector<platform::MultipartPart> parts;
    parts.push_back(platform::MultipartPart::field(
        "username", platform::UserDefaults::standard()->stringForKey("user_id").value_or("")));
    for (auto& field : fields) parts.push_back(std::move(field));
    for (auto& file : files) parts.push_back(std::move(file));
    return backendCall(platform::HttpRequest::postMultipart(uploadUrl(), std::move(parts)));
}

platform::HttpRequest albumUploadRequest(const AlbumUpload& target, const std::vector<platform::Image>& photos) {
    std::vector<platform::MultipartPart> parts;
    parts.push_back(platform::MultipartPart::field("school_id", target.schoolId));
    parts.push_back(platform::MultipartPart::field("class_id", target.classId));
    parts.push_back(platform::MultipartPart::field(
        "register_name", platform::UserDefaults::standard()->stringForKey("user_id").value_or("")));
    parts.push_back(platform::MultipartPart::field("album_id", target.albumId));
    for (const auto& photo : photos) {
        // Encoded at quality 0.5, which makes the upload smaller at the cost of detail. Every
        // photo gets the same file name, so the name cannot tell them apart.
        const auto jpeg = photo.jpegData(0.5);
        parts.push_back(pictureUploadPart(std::string(jpeg.begin(), jpeg.end()), "asdf.jpg"));
    }
    return backendCall(platform::HttpRequest::postMultipart("http://" + serverAddress() + kAlbumUploadPath, std::move(parts)));
}

// Nullopt means a refused answer or a body that is not an array; `[]` gives an empty list instead.
// An entry without `filelength` is kept with an empty text, so positions still match the answer.
std::optional<std::vector<UploadedFile>> uploadedFiles(const platform::HttpResponse& response) {
    if (!platform::isAcceptableJsonResponse(response)) return std::nullopt;
    const auto body = platform::json::parse(response.body);
    if (!body || !body->is_array()) return std::nullopt;
    std::vector<UploadedFile> files;
    for (const auto& entry : *body) {
        const auto url = platform::json::value(entry, "fileurl");
        const auto length = platform::json::value(entry, "filelength");
        files.push_back({url ? platform::json::describe(*url) : "", length ? platform::json::describe(*length) : ""});
    }
    return files;
}

platform::HttpRequestHandle uploadFiles(std::vector<platform::MultipartPart> files, UploadCompletion done,
                                        std::shared_ptr<platform::HttpClient> client) {
    if (!client) client = platform::HttpClient::shared();
    return client->send(uploadRequest(std::move(files)), [done = std::move(done)](const platform::HttpResponse& response) {
        // The completion is optional: without one the files are still sent and the answer is
        // dropped.
        if (!done) return;
        if (!platform::isAcceptableJsonResponse(response)) return done(std::nullopt);
        auto body = platform::json::parse(response.body);
        done(body ? answers::uploadedFiles(*body) : std::nullopt);
    });
}

}  // namespace backend
