// Answers of the chat service's REST interface as outside bytes: "status content-type\nbody".
// The error reading of a failed answer, the host list of the configuration endpoint and the
// file store's answer written into file and picture bodies must never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ChatService/Attachments/QKAttachmentUpload.h"
#include "ChatService/Messages/QKMessage.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Json.h"
#include "Platform/Net/HttpClient.h"
#include "Utility/DNS/QKHostManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Testing/testkit/FuzzInput.h"

namespace {

bool setUp() {
    static const platform::FuzzScratchFolder root("rest_answers_fuzz");
    platform::AppFolders::setRoot(root.path());
    return true;
}

platform::HttpResponse responseOf(std::string_view input) {
    platform::HttpResponse response;
    const auto newline = input.find('\n');
    const std::string_view head = input.substr(0, newline);
    response.status = std::strtol(std::string(head.substr(0, head.find(' '))).c_str(), nullptr, 10);
    if (const auto space = head.find(' '); space != std::string_view::npos) response.contentType = head.substr(space + 1);
    if (newline != std::string_view::npos) response.body = input.substr(newline + 1);
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const auto response = responseOf(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!response.succeeded()) (void)XDHttpManager::errorFromResponse(response);
    (void)QKHostManager::parseConfigurationAnswer(response.body);
    const auto answer = platform::json::parse(response.body);
    if (!answer) return 0;
    const platform::Json addressing{{"from", "anna"}};
    for (const char* type : {"file", "img"}) {
        auto body = QKMessage::createMessageBodyFromBodyDict({{"type", type}, {"filename", "a"}}, addressing, false);
        if (!body) continue;
        (void)QKAttachmentUpload::applyAnswer(*body, *answer, false);
        (void)QKAttachmentUpload::applyAnswer(*body, *answer, true);
    }
    return 0;
}
