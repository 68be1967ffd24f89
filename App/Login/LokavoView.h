#pragma once

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "Platform/UI/Picker.h"
#include "Platform/UI/View.h"

namespace platform {
class Label;
class NibRegistry;
}  // namespace platform

// The choice of the branch panel: `state` is the branch's name, `city` its id as text.
class LokavoPlace {
public:
    std::string country;
    std::string state;
    std::string city;
    std::string district;
    std::string street;
    double latitude = 0;
    double longitude = 0;
};

class LokavoView;

// Told which button closed the panel: 0 cancel, 1 confirm.
class LokavoViewDelegate {
public:
    virtual ~LokavoViewDelegate() = default;
    virtual void clickedButtonAtIndex(LokavoView& panel, int buttonIndex) = 0;
};

// The panel that offers the branches of the user default `kexuanfenyuan` in a one-column
// wheel, sliding up from the bottom of a view. Built from the nib "LokavoView".
class LokavoView : public platform::View, public platform::PickerViewDataSource, public platform::PickerViewDelegate {
public:
    static constexpr const char* kNibName = "LokavoView";
    static constexpr double kSlideSeconds = 0.3;

    // The panel of the nib with the delegate and title, the first branch chosen; null when the
    // nib yields nothing.
    static std::shared_ptr<LokavoView> initWithTitle(const std::string& title,
                                                     const std::shared_ptr<LokavoViewDelegate>& delegate);
    // Registers the nib "LokavoView" (panel, title label, wheel, cancel and confirm buttons).
    static void registerNib(platform::NibRegistry& registry);

    std::string className() const override { return "LokavoView"; }

    void showInView(const std::shared_ptr<platform::View>& view);
    void cancel();
    void locate();

    std::shared_ptr<platform::Label> titleLabel;
    std::shared_ptr<platform::PickerView> locatePicker;
    std::shared_ptr<LokavoPlace> locate_;
    const LokavoPlace& place() const { return *locate_; }
    const std::vector<std::string>& provinces() const { return provinces_; }
    std::weak_ptr<LokavoViewDelegate> delegate;

    std::size_t numberOfComponents(platform::PickerView&) override { return 1; }
    std::size_t numberOfRowsInComponent(platform::PickerView&, std::size_t) override { return provinces_.size(); }
    std::string titleForRow(platform::PickerView&, std::size_t row, std::size_t) override;
    void didSelectRow(platform::PickerView&, std::size_t row, std::size_t) override;

private:
    void close(int buttonIndex);
    std::vector<std::string> provinces_;
    std::vector<answers::Branch> branches_;
};
