#pragma once

#include <string>

#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

// Stanza errors as the chat service sends them: the legacy numeric code its clients read,
// together with the defined condition and error type a standard client reads.
struct XmppSimErrorCondition {
    const char* condition;  // in urn:ietf:params:xml:ns:xmpp-stanzas
    const char* type;
};
XmppSimErrorCondition xmppSimErrorCondition(int code);

// Adds <error code type><condition/>[<text/>]</error> to `stanza` and makes it an error.
void addXmppSimError(XMPPElement& stanza, int code, const std::string& text = {});

// The error answer to `request` (any stanza): addresses swapped, every other attribute kept.
XMPPElement::Ptr xmppSimErrorReply(const XMPPElement& request, int code,
                                   const std::string& text = {});
