#include "App/Backend/FileUpload.h"

#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"

namespace backend {

platform::MultipartPart pictureUploadPart(std::string jpegBytes, std::string fileName) {
    return platform::MultipartPart::fileBytes("uploadimg", std::move(fileName), "image/jpg", std::move(jpegBytes));
}

platform::HttpRequest uploadRequest(std::vector<platform::MultipartPart> files,
                                    std::vector<platform::MultipartPart> fields) {
    std::vector<platform::MultipartPart> parts;
    parts.push_back(platform::MultipartPart::field(
        "username", platform::UserDefaults::standard()->stringForKey("user_id").value_or("")));
    for (auto& field : fields) parts.push_back(std::move(field));
    for (auto& file : files) parts.push_back(std::move(file));
    return backendCall(platform::HttpRequest::postMultipart("http://" + serverAddress() + "/api/uploadFile",
                                                            std::move(parts)));
}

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

}  // namespace backend
