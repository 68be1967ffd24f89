#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One XML element of the stream: a stanza or a part of one. Names are local names; every element
// carries its namespace URI (inherited from the parent when it declares none). Texts are UTF-8.
class XMPPElement {
public:
    using Ptr = std::shared_ptr<XMPPElement>;

    explicit XMPPElement(std::string name, std::string xmlns = {});
    static Ptr make(std::string name, std::string xmlns = {});

    const std::string& name() const { return name_; }
    const std::string& xmlns() const { return xmlns_; }
    void setXmlns(std::string xmlns) { xmlns_ = std::move(xmlns); }

    // Attributes keep their order; setting an existing one replaces its value.
    std::optional<std::string> attribute(std::string_view name) const;
    std::string attributeOr(std::string_view name, std::string_view fallback = {}) const;
    void setAttribute(std::string name, std::string value);
    void removeAttribute(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }

    // Character data directly inside this element (all text pieces joined).
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    void appendText(std::string_view text) { text_.append(text); }

    const std::vector<Ptr>& children() const { return children_; }
    Ptr addChild(Ptr child);
    Ptr addChild(std::string name, std::string xmlns = {});
    // First child with this name (and namespace when given); null when absent.
    Ptr child(std::string_view name, std::string_view xmlns = {}) const;
    std::vector<Ptr> childrenNamed(std::string_view name, std::string_view xmlns = {}) const;
    // Text of the first such child, empty when absent.
    std::string childText(std::string_view name, std::string_view xmlns = {}) const;

    // XML text of the element. `parentXmlns` is the namespace in scope: the xmlns attribute is
    // written only where the namespace changes.
    std::string toXml(std::string_view parentXmlns = {}) const;

    Ptr clone() const;

private:
    void write(std::string& out, std::string_view parentXmlns) const;

    std::string name_;
    std::string xmlns_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::string text_;
    std::vector<Ptr> children_;
};
