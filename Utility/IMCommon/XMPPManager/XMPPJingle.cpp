/*
 * Builds the elements of a call negotiation and reads the session id back out of a received one.
 * The builders return separate elements, which the caller joins with addChild; description,
 * security and transport each bring their own namespace, so joining does not replace it. Session
 * and candidate ids are both cut from the shared clock's wall time.
 */
#include "Utility/IMCommon/XMPPManager/XMPPJingle.h"

#include <array>
#include <cstdio>

#include "Platform/Core/Clock.h"

namespace {

// For hexadecimal milliseconds this keeps the low 32 bits: 18d2f3a4b5c becomes 2f3a4b5c. Shorter
// texts pass whole.
std::string lastEight(const std::string& text) { return text.size() > 8 ? text.substr(text.size() - 8) : text; }

std::string hexMillisecondsNow() {
    // A 64-bit value takes at most 16 hex digits and the closing NUL, so it fits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llx",
                  static_cast<unsigned long long>(platform::Clock::shared().millisecondsSince1970()));
    return buffer;
}

void setIfGiven(XMPPElement& element, const char* name, const std::string& value) {
    if (!value.empty()) element.setAttribute(name, value);
}

}  // namespace

std::optional<std::string> XMPPJingle::actionType2String(std::int64_t action) {
    // The position is the mapping: action n is entry n - 1, so a name inserted in the middle would
    // renumber all that follow.
    static const std::array<const char*, 16> kNames = {
        "session-initiate", "session-accept",    "call-accept",      "session-terminate",
        "session-info",     "content-accept",    "content-add",      "content-modify",
        "content-reject",   "content-remove",    "description-info", "security-info",
        "transport-accept", "transport-info",    "transport-reject", "transport-replace",
    };
    if (action < 1 || action > static_cast<std::int64_t>(kNames.size())) return std::nullopt;
    return kNames[static_cast<std::size_t>(action - 1)];
}

// Looks only for the child and its namespace; the outer element's own name and type are not
// checked.
bool XMPPJingle::isJinglePacket(const XMPPElement::Ptr& iq) { return iq && iq->child("jingle", kNamespace); }

std::optional<std::string> XMPPJingle::jingleSidFromIQ(const XMPPElement::Ptr& iq) {
    auto jingle = iq ? iq->child("jingle", kNamespace) : nullptr;
    // None covers both a missing jingle element and one without a sid; an empty sid attribute
    // comes back as empty text.
    return jingle ? jingle->attribute("sid") : std::nullopt;
}

XMPPElement::Ptr XMPPJingle::jingleElementWithAction(std::int64_t action, const std::string& initiator,
                                                     const std::string& responder, const std::string& sid) {
    auto jingle = XMPPElement::make("jingle", kNamespace);
    // A number outside 1 to 16 leaves the action out, yet the element is still built.
    if (auto name = actionType2String(action)) jingle->setAttribute("action", *name);
    setIfGiven(*jingle, "initiator", initiator);
    setIfGiven(*jingle, "responder", responder);
    jingle->setAttribute("sid", sid.empty() ? generateJingleSID() : sid);
    return jingle;
}

XMPPElement::Ptr XMPPJingle::jingleContentWithCreator(const std::string& creator, const std::string& disposition,
                                                      const std::string& name, const std::string& senders) {
    auto content = XMPPElement::make("content", kNamespace);
    setIfGiven(*content, "creator", creator);
    setIfGiven(*content, "disposition", disposition);
    setIfGiven(*content, "name", name);
    setIfGiven(*content, "senders", senders);
    return content;
}

XMPPElement::Ptr XMPPJingle::jingleContentDescription() { return XMPPElement::make("description", kRtpNamespace); }

XMPPElement::Ptr XMPPJingle::jingleContentSecurity() { return XMPPElement::make("security", kSecurityNamespace); }

XMPPElement::Ptr XMPPJingle::jingleContentTransportWithPwd(const std::string& pwd, const std::string& ufrag) {
    auto transport = XMPPElement::make("transport", kIceUdpNamespace);
    setIfGiven(*transport, "pwd", pwd);
    setIfGiven(*transport, "ufrag", ufrag);
    return transport;
}

std::string XMPPJingle::generateJingleSID() { return lastEight(hexMillisecondsNow()); }

// With today's 11 digits the text has 14 characters, so the cut removes "can" and three digits,
// leaving the same value as a session id.
std::string XMPPJingle::generateCandidateId() { return lastEight("can" + hexMillisecondsNow()); }
