/*
 * Holds one XML element as a tree node and turns it back into XML text. Attributes live in an
 * ordered vector; from 16 on, a name-to-position map stands beside it, and setting or removing
 * attributes must keep the two in step. Children are shared pointers, so an element returned by a
 * lookup is the one in the tree, not a copy. Namespaces settle when a child is added, and writing
 * compares each element's namespace with its parent's to decide whether to declare it.
 */
#include "Utility/IMCommon/XMPPManager/XMPPElement.h"

#include "Platform/Core/XmlEscape.h"

XMPPElement::XMPPElement(std::string name, std::string xmlns)
    : name_(std::move(name)), xmlns_(std::move(xmlns)) {}

XMPPElement::Ptr XMPPElement::make(std::string name, std::string xmlns) {
    return std::make_shared<XMPPElement>(std::move(name), std::move(xmlns));
}

std::optional<std::size_t> XMPPElement::findAttribute(std::string_view name) const {
    // A filled index covers every attribute, so a miss here is final and needs no scan.
    if (!attributeIndex_.empty()) {
        auto found = attributeIndex_.find(name);
        if (found == attributeIndex_.end()) return std::nullopt;
        return found->second;
    }
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i].first == name) return i;
    }
    return std::nullopt;
}

// Positions shift when an entry goes, so the map is built anew instead of patched. Below 16
// attributes it stays empty, which sends findAttribute back to scanning.
void XMPPElement::rebuildAttributeIndex() {
    attributeIndex_.clear();
    if (attributes_.size() < kIndexedFrom) return;
    attributeIndex_.reserve(attributes_.size());
    for (std::size_t i = 0; i < attributes_.size(); ++i) attributeIndex_.emplace(attributes_[i].first, i);
}

std::optional<std::string> XMPPElement::attribute(std::string_view name) const {
    auto at = findAttribute(name);
    if (!at) return std::nullopt;
    return attributes_[*at].second;
}

std::string XMPPElement::attributeOr(std::string_view name, std::string_view fallback) const {
    auto at = findAttribute(name);
    // An attribute that is present but empty gives the empty text, not the fallback.
    return at ? attributes_[*at].second : std::string(fallback);
}

void XMPPElement::setAttribute(std::string name, std::string value) {
    if (auto at = findAttribute(name)) {
        attributes_[*at].second = std::move(value);
        return;
    }
    attributes_.emplace_back(std::move(name), std::move(value));
    // The name was moved into the vector, so the key is read back from there. The 16th attribute
    // builds the whole index; the 17th only adds its own entry, position 16.
    if (!attributeIndex_.empty()) attributeIndex_.emplace(attributes_.back().first, attributes_.size() - 1);
    else if (attributes_.size() == kIndexedFrom) rebuildAttributeIndex();
}

void XMPPElement::removeAttribute(std::string_view name) {
    if (std::erase_if(attributes_, [&](const auto& entry) { return entry.first == name; }) > 0) {
        rebuildAttributeIndex();
    }
}

XMPPElement::Ptr XMPPElement::addChild(Ptr child) {
    // The namespace is copied once, on adding: a later setXmlns on the parent leaves this child as
    // it is.
    if (child && child->xmlns_.empty()) child->xmlns_ = xmlns_;
    children_.push_back(child);
    return child;
}

XMPPElement::Ptr XMPPElement::addChild(std::string name, std::string xmlns) {
    return addChild(make(std::move(name), std::move(xmlns)));
}

XMPPElement::Ptr XMPPElement::child(std::string_view name, std::string_view xmlns) const {
    for (const auto& element : children_) {
        if (element->name_ == name && (xmlns.empty() || element->xmlns_ == xmlns)) return element;
    }
    return nullptr;
}

std::vector<XMPPElement::Ptr> XMPPElement::childrenNamed(std::string_view name,
                                                         std::string_view xmlns) const {
    std::vector<Ptr> found;
    for (const auto& element : children_) {
        if (element->name_ == name && (xmlns.empty() || element->xmlns_ == xmlns)) {
            found.push_back(element);
        }
    }
    return found;
}

std::string XMPPElement::childText(std::string_view name, std::string_view xmlns) const {
    auto element = child(name, xmlns);
    return element ? element->text_ : std::string();
}

void XMPPElement::write(std::string& out, std::string_view parentXmlns) const {
    out += '<';
    out += name_;
    if (!xmlns_.empty() && xmlns_ != parentXmlns) {
        out += " xmlns=\"";
        platform::xml::appendEscaped(out, xmlns_);
        out += '"';
    }
    for (const auto& [key, value] : attributes_) {
        // The declaration above comes from xmlns_; writing a stored attribute of that name too
        // could declare it twice.
        if (key == "xmlns") continue;
        out += ' ';
        out += key;
        out += "=\"";
        platform::xml::appendEscaped(out, value);
        out += '"';
    }
    if (text_.empty() && children_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    platform::xml::appendEscaped(out, text_);
    // This element's namespace becomes the one in scope, so children sharing it declare nothing.
    for (const auto& element : children_) element->write(out, xmlns_);
    out += "</";
    out += name_;
    out += '>';
}

std::string XMPPElement::toXml(std::string_view parentXmlns) const {
    std::string out;
    write(out, parentXmlns);
    return out;
}

XMPPElement::Ptr XMPPElement::clone() const {
    auto copy = make(name_, xmlns_);
    copy->attributes_ = attributes_;
    // The index holds its own strings and positions, not pointers, so it fits the copied vector
    // unchanged.
    copy->attributeIndex_ = attributeIndex_;
    copy->text_ = text_;
    for (const auto& element : children_) copy->children_.push_back(element->clone());
    return copy;
}
