/*
 * Supplies the two parts of a letter-sectioned list that do not depend on the row type: the text a
 * name is filed by and the header view above a section. Both are called from the
 * SectionedListSource template.
 */
#include "Chat/Search/SectionedListSource.h"

#include "Chat/Search/ChineseToPinyin.h"
#include "Platform/UI/Controls.h"

namespace chatui {

std::string pinyinSectionText(const std::string& name) {
    // Upper-casing lets "bob" and "Bea" share the text "B".
    return platform::uppercased(ChineseToPinyin::sectionText(name));
}

std::shared_ptr<platform::View> letterSectionHeader(const std::string& title, double width) {
    auto header = std::make_shared<platform::View>(platform::Rect{0, 0, width, kLetterHeaderHeight});
    header->setBackgroundColor(platform::Color(0.88, 0.88, 0.88, 1));
    auto label = std::make_shared<platform::Label>(platform::Rect{10, 0, 100, kLetterHeaderHeight});
    label->setBackgroundColor(platform::Color::clear());
    label->setText(title);
    header->addSubview(label);
    return header;
}

}  // namespace chatui
