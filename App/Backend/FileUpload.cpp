#include "App/Backend/FileUpload.h"

#include "App/Backend/Answers.h"
#include "App/Backend/BackendAddress.h"
#include "App/Backend/BackendRequest.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/UserDefaults.h"

namespace backend {

std::string uploadUrl() { return "http://" + serverAddress() + kUploadPath; }

platform::HttpRequestHandle uploadFiles(std::vector<platform::MultipartPart> files, UploadCompletion done,
                                        std::shared_ptr<platform::HttpClient> client) {
    std::vector<platform::MultipartPart> parts;
    parts.push_back(platform::MultipartPart::field(
        "username", platform::UserDefaults::standard()->stringForKey("user_id").value_or("")));
    for (auto& file : files) parts.push_back(std::move(file));
    if (!client) client = platform::HttpClient::shared();
    return client->send(backendCall(platform::HttpRequest::postMultipart(uploadUrl(), std::move(parts))),
                        [done = std::move(done)](const platform::HttpResponse& response) {
                            if (!done) return;
                            if (!platform::isAcceptableJsonResponse(response)) return done(std::nullopt);
                            auto body = platform::json::parse(response.body);
                            done(body ? answers::uploadedFiles(*body) : std::nullopt);
                        });
}

}  // namespace backend
