#pragma once

#include <memory>
#include <string>
#include <vector>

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

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual std::size_t numberOfComponents(PickerView& picker) = 0;
    virtual std::size_t numberOfRowsInComponent(PickerView& picker, std::size_t component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView& picker, std::size_t row, std::size_t component);
    virtual void didSelectRow(PickerView& picker, std::size_t row, std::size_t component);
    virtual double rowHeightForComponent(PickerView& picker, std::size_t component);
};

// A wheel of rows per component; spinning one (selectRow by the user) tells the delegate.
class PickerView : public View {
public:
    PickerView();
    std::string className() const override { return "PickerView"; }
    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    std::size_t numberOfComponents() const;
    std::size_t numberOfRowsInComponent(std::size_t component) const;
    // By code: no delegate call, as on the platform. Rows are clamped to the component's.
    void selectRow(std::size_t row, std::size_t component, bool animated = false);
    long selectedRowInComponent(std::size_t component) const;
    // As the user's spin to a row does: selects and tells the delegate.
    void spinTo(std::size_t row, std::size_t component);
    void reloadAllComponents();
    void reloadComponent(std::size_t component);
    std::string displayText() const override;

private:
    std::vector<std::size_t> selected_;
};

// A date wheel: its value changes send valueChanged. Dates are seconds since 1970.
class DatePicker : public Control {
public:
    enum class Mode { time, date, dateAndTime, countDownTimer };
    DatePicker();
    std::string className() const override { return "DatePicker"; }
    Mode mode = Mode::dateAndTime;
    double date() const { return date_; }
    // By code: clamped to the limits, no action.
    void setDate(double secondsSince1970, bool animated = false);
    std::optional<double> minimumDate;
    std::optional<double> maximumDate;
    // As the user's spin does: clamps and sends valueChanged.
    void spinTo(double secondsSince1970);

private:
    double clamp(double value) const;
    double date_ = 0;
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
