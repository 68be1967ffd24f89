#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Picker.h"
#include "Platform/UI/TextInput.h"

namespace platform {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool shouldBeginEditing(SearchBar& bar);
    virtual void textDidBeginEditing(SearchBar& bar);
    virtual void textDidEndEditing(SearchBar& bar);
    virtual void textDidChange(SearchBar& bar, const std::string& text);
    virtual void searchButtonClicked(SearchBar& bar);
    virtual void cancelButtonClicked(SearchBar& bar);
};

// A search field with an optional cancel button; typing goes through its text field.
class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    std::string className() const override { return "SearchBar"; }

    std::string text() const { return field_->text(); }
    void setText(std::string text);
    std::string placeholder() const { return field_->placeholder; }
    void setPlaceholder(std::string placeholder) { field_->placeholder = std::move(placeholder); }
    bool showsCancelButton() const { return !cancel_->isHidden(); }
    void setShowsCancelButton(bool shows, bool animated = false);
    std::optional<Color> barTintColor;
    std::weak_ptr<SearchBarDelegate> delegate;
    std::shared_ptr<TextField> textField() const { return field_; }
    std::shared_ptr<Button> cancelButton() const { return cancel_; }

    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isFirstResponder() const override { return field_->isFirstResponder(); }
    void layoutSubviews() override;
    std::string displayText() const override { return field_->displayText(); }

private:
    struct FieldBridge;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<FieldBridge> bridge_;
};

// The shared clipboard of texts and pictures.
class Pasteboard {
public:
    static Pasteboard& general();
    std::string string;
    Image image;
    void clear() { string.clear(); image = {}; }
};

// The edit menu over a view: its items, where it points and whether it shows.
class MenuController {
public:
    struct Item {
        std::string title;
        std::function<void()> action;
    };
    static MenuController& shared();
    std::vector<Item> menuItems;
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
    void setMenuVisible(bool visible, bool animated = false);
    bool isMenuVisible() const { return visible_; }
    Rect targetRect() const { return rect_; }
    std::shared_ptr<View> targetView() const { return view_.lock(); }
    // As a tap on an item: runs it and hides the menu. False when no item has the title.
    bool chooseItem(const std::string& title);
    void reset();

private:
    bool visible_ = false;
    Rect rect_;
    std::weak_ptr<View> view_;
};

}  // namespace platform
