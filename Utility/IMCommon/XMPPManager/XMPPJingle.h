#pragma once

// Element builders for call signalling (session negotiation with ICE-UDP transports). Nothing
// in the library sends calls yet; these only build and read the elements.
#include <cstdint>
#include <optional>
#include <string>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

struct XMPPJingle {
    static constexpr const char* kNamespace = "urn:xmpp:jingle:1";
    static constexpr const char* kRtpNamespace = "urn:xmpp:jingle:apps:rtp:1";
    static constexpr const char* kSecurityNamespace = "urn:xmpp:jingle:security:xtls:0";
    static constexpr const char* kIceUdpNamespace = "urn:xmpp:jingle:transports:ice-udp:1";

    // The action's name for 1 ("session-initiate") to 16 ("transport-replace"); none otherwise.
    static std::optional<std::string> actionType2String(std::int64_t action);
    static bool isJinglePacket(const XMPPElement::Ptr& iq);
    static std::optional<std::string> jingleSidFromIQ(const XMPPElement::Ptr& iq);
    // Empty texts leave their attribute out; an empty sid takes a new one.
    static XMPPElement::Ptr jingleElementWithAction(std::int64_t action, const std::string& initiator,
                                                    const std::string& responder, const std::string& sid);
    static XMPPElement::Ptr jingleContentWithCreator(const std::string& creator, const std::string& disposition,
                                                     const std::string& name, const std::string& senders);
    static XMPPElement::Ptr jingleContentDescription();
    static XMPPElement::Ptr jingleContentSecurity();
    static XMPPElement::Ptr jingleContentTransportWithPwd(const std::string& pwd, const std::string& ufrag);
    // The last 8 characters of the current time in milliseconds, in lower-case hexadecimal.
    static std::string generateJingleSID();
    // The same time after "can", cut to its last 8 characters.
    static std::string generateCandidateId();
};
