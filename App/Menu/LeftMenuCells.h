#pragma once
// The rows of the side menu: the account header, the entries and the footer with the settings
// and help buttons. Each builds its views once; configure() only fills them.

#include <functional>
#include <optional>
#include <string>

#include "App/Kit/ModelCell.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

struct MenuHeader {
    std::optional<std::string> logo;  // `student_logo`
    std::string name;                 // `student_name`
    std::string place;                // `school_name` + `class_name`
};

class MenuHeaderCell : public ModelCell<MenuHeader> {
public:
    static constexpr const char* kReuseIdentifier = "header";
    static constexpr int kAvatarTag = 999;
    // How scripts name the header row.
    static constexpr const char* kAccessibilityLabel = "menuHeader";
    MenuHeaderCell(Style style, std::string reuseIdentifier);
    void configure(const MenuHeader& header) override;
    // The header as the user defaults hold it now.
    static MenuHeader current();

private:
    std::shared_ptr<platform::Button> avatar_;
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<platform::Label> place_;
};

struct MenuEntry {
    std::string name;
    std::string icon;
    double height = 50;
};

class MenuEntryCell : public ModelCell<MenuEntry> {
public:
    static constexpr const char* kReuseIdentifier = "entry";
    MenuEntryCell(Style style, std::string reuseIdentifier);
    void configure(const MenuEntry& entry) override;

private:
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<platform::ImageView> icon_;
};

struct MenuFooter {
    std::function<void()> onSettings;
    std::function<void()> onHelp;
};

class MenuFooterCell : public ModelCell<MenuFooter> {
public:
    static constexpr const char* kReuseIdentifier = "footer";
    MenuFooterCell(Style style, std::string reuseIdentifier);
    void configure(const MenuFooter& footer) override { footer_ = footer; }

private:
    MenuFooter footer_;
};
