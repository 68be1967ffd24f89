#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Controls.h"

namespace platform {

class PickerView;
class Timer;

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

// Wheels of rows side by side, one per component, drawn as the platform draws them: the chosen
// row centred under a selection band, the rows above and below fading towards the edges. A
// finger spins a wheel: the rows follow the drag, a flick carries on, and the wheel settles on
// the nearest row over settleDuration on the shared clock, then tells the delegate when the
// chosen row changed. A tap on a row away from the centre spins that row in.
class PickerView : public View {
public:
    static constexpr double settleDuration = 0.25;

    PickerView();
    ~PickerView() override;
    std::string className() const override { return "PickerView"; }
    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    std::size_t numberOfComponents() const;
    std::size_t numberOfRowsInComponent(std::size_t component) const;
    // By code: no delegate call, as on the platform. Rows are clamped to the component's.
    void selectRow(std::size_t row, std::size_t component, bool animated = false);
    long selectedRowInComponent(std::size_t component) const;
    // As a spin of the user's that settles on the row: selects it and tells the delegate.
    void spinTo(std::size_t row, std::size_t component);
    void reloadAllComponents();
    void reloadComponent(std::size_t component);
    std::string displayText() const override;

    // Where a component's wheel lies in the picker's bounds, and its row height.
    Rect rectForComponent(std::size_t component) const;
    double rowHeightForComponent(std::size_t component) const;
    // A finger holds a wheel or a wheel is still settling.
    bool isSpinning() const { return drag_.has_value() || settle_ != nullptr; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

protected:
    void renderContent(RenderNode& node) const override;

private:
    struct Drag {
        std::size_t component = 0;
        double startY = 0;
        double startPosition = 0;
        double lastY = 0;
        double lastTime = 0;
        double velocity = 0;  // rows per second, towards later rows
        bool moved = false;
    };
    // The wheel a finger or a settle moves, and the fractional row it has under the band.
    struct Motion {
        std::size_t component = 0;
        double position = 0;
    };
    std::optional<std::size_t> componentAt(Point local) const;
    double positionOf(std::size_t component) const;
    void settle(std::size_t component, double from, std::size_t row);
    void finishSettle();
    void renderWheel(RenderNode& node, std::size_t component) const;

    std::vector<std::size_t> selected_;
    std::optional<Motion> motion_;
    std::optional<Drag> drag_;
    std::shared_ptr<Timer> settle_;
    std::size_t settleRow_ = 0;
};

// A date wheel: year, month and day wheels (hour and minute for times) in the platform's
// calendar, spun like a picker's. A settled spin sets the date, clamped to the limits (the
// wheels follow a clamped date back) and sends valueChanged. Dates are seconds since 1970;
// the calendar is the process' default time zone.
class DatePicker : public Control {
public:
    enum class Mode { time, date, dateAndTime, countDownTimer };
    enum class Wheel { year, month, day, hour, minute };
    // Years shown when no limit names one.
    static constexpr int firstYear = 1900;
    static constexpr int lastYear = 2100;

    DatePicker();
    ~DatePicker() override;
    std::string className() const override { return "DatePicker"; }
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    double date() const { return date_; }
    // By code: clamped to the limits, no action.
    void setDate(double secondsSince1970, bool animated = false);
    // The limits also bound the year wheel; the date moves inside them, without an action.
    const std::optional<double>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<double> date);
    const std::optional<double>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<double> date);
    // As the user's spin does: clamps and sends valueChanged.
    void spinTo(double secondsSince1970);

    // The wheels of the mode, left to right, and the picker that draws and spins them.
    std::vector<Wheel> wheels() const;
    std::shared_ptr<PickerView> pickerView() const { return picker_; }
    void layoutSubviews() override;

private:
    struct Wheels;
    double clamp(double value) const;
    void showDate();
    void wheelSettled();
    int yearOfLimit(const std::optional<double>& limit, int fallback) const;

    Mode mode_ = Mode::dateAndTime;
    double date_ = 0;
    std::optional<double> minimumDate_;
    std::optional<double> maximumDate_;
    std::shared_ptr<PickerView> picker_;
    std::shared_ptr<Wheels> wheels_;
};

}  // namespace platform
