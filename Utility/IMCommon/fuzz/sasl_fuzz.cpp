// The server's side of the SCRAM login as outside bytes: "server-first\nserver-final". The
// client answers or refuses a challenge and checks the server's proof without a crash, and
// never accepts a proof it did not compute.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utility/IMCommon/XMPPManager/XMPPSCRAM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view serverFirst = input.substr(0, newline);
    const std::string_view serverFinal =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    (void)xmppscram::parseAttributes(input);
    (void)xmppscram::saslPrep(input);
    (void)xmppscram::escapeName(input);
    // The nonce of the RFC 5802 example, so recorded exchanges replay.
    XMPPScramClient client("user", "pencil", "fyko+d2lbbFgONRv9qkxdawL");
    (void)client.firstMessage();
    if (client.finalMessage(serverFirst)) (void)client.verifyServerFinal(serverFinal);
    else if (client.verifyServerFinal(serverFinal)) __builtin_trap();  // no challenge, no proof
    return 0;
}
