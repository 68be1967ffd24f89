#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Utility/IMCommon/XMPPManager/XMPPStream.h"

// Why a privacy list could not be had.
struct XMPPPrivacyFailure {
    enum class Kind { errorAnswer, timeout, disconnected };
    Kind kind = Kind::errorAnswer;
    XMPPElement::Ptr answer;  // the error iq for errorAnswer
};

// What an answer to the list names holds.
struct XMPPPrivacyNames {
    std::optional<std::string> defaultName;
    std::vector<std::string> names;
};

// What the privacy module reports, on its queue.
class XMPPPrivacyListener {
public:
    virtual ~XMPPPrivacyListener() = default;
    virtual void privacyDidReceiveList(const std::string& /*name*/,
                                       const std::vector<XMPPElement::Ptr>& /*items*/) {}
    virtual void privacyDidNotReceiveList(const std::string& /*name*/,
                                          const XMPPPrivacyFailure& /*failure*/) {}
    // The server refused a changed list.
    virtual void privacyDidNotSetList(const std::string& /*name*/,
                                      const XMPPPrivacyFailure& /*failure*/) {}
};

// Privacy lists (jabber:iq:privacy) of one stream: the list names are asked for after
// authentication and every named or pushed list is retrieved, as is a list this module removed
// (not every server pushes a removal), one request per list at a time; received lists are cached
// (items in ascending order) until the stream ends; pushes are answered. Each request waits at
// most 30 s.
// State belongs to the module queue; operations may be called from any thread.
class XMPPPrivacy : public XMPPModule {
public:
    static constexpr double kRequestSeconds = 30.0;

    XMPPPrivacy(std::shared_ptr<platform::DispatchQueue> queue,
                std::weak_ptr<XMPPPrivacyListener> listener);

    void retrieveListNames();
    void retrieveListWithName(const std::string& name);
    // Replaces the list (no items: removes it).
    void setListWithName(const std::string& name, const std::vector<XMPPElement::Ptr>& items);
    // Makes the list the default or active one; none declines it. `applied` hears, on the
    // module queue, whether the server answered that it holds (false: refused, or no answer).
    using Applied = std::function<void(bool applied)>;
    void setDefaultListName(const std::optional<std::string>& name, Applied applied = {});
    void setActiveListName(const std::optional<std::string>& name, Applied applied = {});

    // The cached items of a received list; none before it arrived.
    std::optional<std::vector<XMPPElement::Ptr>> listWithName(const std::string& name) const;
    std::optional<std::string> defaultListName() const;

    // The readings of the server's answers (a result iq, or null): the list names, and the
    // items of one list in ascending order. None when the answer holds no such query.
    static std::optional<XMPPPrivacyNames> readNamesAnswer(const XMPPElement::Ptr& answer);
    static std::optional<std::vector<XMPPElement::Ptr>> readListAnswer(const XMPPElement::Ptr& answer);

    bool handlesIQ(const XMPPElement::Ptr& iq) const override;
    void didReceiveIQ(StreamPtr, XMPPElement::Ptr iq) override;
    void xmppStreamDidAuthenticate(StreamPtr) override;
    void xmppStreamDidDisconnect(StreamPtr, XMPPStreamError) override;

private:
    using Answer =
        std::function<void(const XMPPElement::Ptr& answer, const XMPPPrivacyFailure& failure)>;
    void request(const std::string& type, XMPPElement::Ptr query, Answer answer);
    void setNamed(const char* element, const std::optional<std::string>& name, Applied applied);

    std::weak_ptr<XMPPPrivacyListener> listener_;
    // Owned by the module queue.
    std::map<std::string, std::vector<XMPPElement::Ptr>> lists_;
    std::set<std::string> retrieving_;  // lists asked for whose answer is still due
    std::optional<std::string> defaultName_;
    int generation_ = 0;
};
