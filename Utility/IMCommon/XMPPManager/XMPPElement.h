#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // Attributes keep their order; setting an existing one replaces its value. Looking one up
    // costs the same however many there are (an index by name beyond a handful).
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
    // The position of the attribute in `attributes_`; none when absent.
    std::optional<std::size_t> findAttribute(std::string_view name) const;
    void rebuildAttributeIndex();

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // Few attributes are scanned; from this many on they are found through the index.
    static constexpr std::size_t kIndexedFrom = 16;

    std::string name_;
    std::string xmlns_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    // Name to position, kept while there are at least kIndexedFrom attributes; empty below.
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> attributeIndex_;
    std::string text_;
    std::vector<Ptr> children_;
};
