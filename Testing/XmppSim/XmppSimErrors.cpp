/*
 * Turns a numeric error code into a stanza error, either added to a stanza the caller has built or
 * as a complete reply to a request. Both ways use the same table, so a code carries the same
 * condition and type wherever it is sent.
 */
#include "Testing/XmppSim/XmppSimErrors.h"

#include "Utility/IMCommon/XMPPManager/XMPPNamespaces.h"

XmppSimErrorCondition xmppSimErrorCondition(int code) {
    switch (code) {
        case 400:
            return {"bad-request", "modify"};
        case 403:
            return {"forbidden", "auth"};
        case 404:
            return {"item-not-found", "cancel"};
        case 405:
            return {"not-allowed", "cancel"};
        case 406:
            return {"not-acceptable", "modify"};
        case 408:
            return {"policy-violation", "modify"};  // the service's refusal of sensitive words
        case 409:
            return {"conflict", "cancel"};
        case 500:
            return {"internal-server-error", "wait"};
        case 501:
            return {"feature-not-implemented", "cancel"};
        case 503:
            return {"service-unavailable", "cancel"};
        // A code outside the table still gives a complete error: 499 goes out with its number and
        // `undefined-condition`.
        default:
            return {"undefined-condition", "cancel"};
    }
}

void addXmppSimError(XMPPElement& stanza, int code, const std::string& text) {
    const auto condition = xmppSimErrorCondition(code);
    stanza.setAttribute("type", "error");
    auto error = stanza.addChild("error");
    error->setAttribute("code", std::to_string(code));
    error->setAttribute("type", condition.type);
    error->addChild(condition.condition, xmppns::kStanzaErrors);
    if (!text.empty()) error->addChild("text", xmppns::kStanzaErrors)->setText(text);
}

XMPPElement::Ptr xmppSimErrorReply(const XMPPElement& request, int code, const std::string& text) {
    auto reply = XMPPElement::make(request.name(), xmppns::kClient);
    // A request from `a@x` to `b@x` with id `7` is answered from `b@x` to `a@x` with id `7`.
    // `type` is left out because addXmppSimError sets it, and the request's children are not
    // copied.
    for (const auto& [key, value] : request.attributes()) {
        if (key == "to")
            reply->setAttribute("from", value);
        else if (key == "from")
            reply->setAttribute("to", value);
        else if (key != "type")
            reply->setAttribute(key, value);
    }
    addXmppSimError(*reply, code, text);
    return reply;
}
