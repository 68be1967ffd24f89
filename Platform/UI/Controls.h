/*
 * Declares the touch-driven controls and the plain views drawn beside them. Control holds the
 * shared machinery: event masks, registered actions, state flags and the touch handlers, which
 * call protected tracking hooks that subclasses override. Button resolves its content from maps
 * keyed by state mask, while the other controls keep a value and report changes made by the user
 * as valueChanged. Label, ImageView, ActivityIndicatorView and ProgressView derive from View
 * directly and send no actions. Drawing goes through renderContent, and displayText gives a short
 * textual form of the contents where a class has one.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/View.h"

namespace platform {

// A forward declaration is enough because ImageView holds the timer only through a shared pointer.
class Timer;

// Each named event is one bit, so a registration can cover several events and a single send can
// carry more than one.
enum class ControlEvent : unsigned {
    touchDown = 1u << 0,
    touchDownRepeat = 1u << 1,
    touchDragInside = 1u << 2,
    touchDragOutside = 1u << 3,
    touchDragEnter = 1u << 4,
    touchDragExit = 1u << 5,
    touchUpInside = 1u << 6,
    touchUpOutside = 1u << 7,
    touchCancel = 1u << 8,
    valueChanged = 1u << 12,
    editingDidBegin = 1u << 16,
    editingChanged = 1u << 17,
    editingDidEnd = 1u << 18,
    editingDidEndOnExit = 1u << 19,
    // Covers bits 0 to 11. valueChanged is bit 12 and is not included, so register for it
    // separately.
    allTouchEvents = 0x0FFFu,
    // Bits 16 to 19, which are exactly the four editing events above.
    allEditingEvents = 0xF0000u,
    allEvents = 0xFFFFFFFFu,
};
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) { return ControlEvent(unsigned(a) | unsigned(b)); }
// True when at least one bit is shared; the masks need not be equal.
constexpr bool intersects(ControlEvent a, ControlEvent b) { return (unsigned(a) & unsigned(b)) != 0; }

// Flags that combine: a disabled, selected control has state 6. Button uses the combined number as
// its map key.
enum class ControlState : unsigned { normal = 0, highlighted = 1, disabled = 2, selected = 4 };
constexpr ControlState operator|(ControlState a, ControlState b) { return ControlState(unsigned(a) | unsigned(b)); }

enum class ContentHorizontalAlignment { center, left, right, fill };
enum class ContentVerticalAlignment { center, top, bottom, fill };

// A view that sends actions for events: touches tracked from touch down to touch up (inside
// means within 70 points of the bounds, as on the platform), value changes and editing.
// Targets are held weakly; plain actions are kept until removed.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    using View::View;

    // Actions run in the order they were added, and adding the same one twice runs it twice.
    // target is only compared in removeTarget, never dereferenced; an action added without one can
    // be removed only by passing null.
    void addAction(ControlEvent events, Action action, const void* target = nullptr);
    // The method receives the sender cast to C without a check, so C must be the real type of the
    // control or one of its bases. Once the target is gone the entry does nothing, though
    // actionCount still counts it until it is removed.
    template <class T, class C>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(C&), ControlEvent events) {
        std::weak_ptr<T> weak = target;
        addAction(events, [weak, method](Control& c) {
            if (auto t = weak.lock()) ((*t).*method)(static_cast<C&>(c));
        }, target.get());
    }
    // The same for methods that do not need the sender.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), ControlEvent events) {
        std::weak_ptr<T> weak = target;
        addAction(events, [weak, method](Control&) {
            if (auto t = weak.lock()) ((*t).*method)();
        }, target.get());
    }
    // Removes the target's actions for the events (every target's when target is null).
    void removeTarget(const void* target, ControlEvent events = ControlEvent::allEvents);
    std::size_t actionCount(ControlEvent events) const;
    // Runs matching actions synchronously on the caller's thread, before returning. It does not
    // check whether the control is enabled.
    void sendActionsForControlEvents(ControlEvent events);

    bool isEnabled() const { return enabled_; }
    // The three state setters are virtual because Button must also update its label and image
    // whenever its state changes. An override should call the base version, which stores the flag.
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    ControlState state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::center;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::center;

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;
    std::string className() const override { return "Control"; }

protected:
    // Tracking hooks for controls with their own behaviour (slider, switch, segments).
    virtual bool beginTracking(const Touch& touch);
    // Returning false stops further tracking hooks for the touch, including endTracking.
    virtual bool continueTracking(const Touch& touch);
    // Called for a release outside the control too, so an override that cares must check the
    // location itself. It runs before the touchUp event is sent.
    virtual void endTracking(const Touch& touch);
    // Called in place of endTracking when the touch is cancelled.
    virtual void cancelTracking();
    bool isInsideForTracking(Point local) const;

private:
    // One registration. removeTarget may narrow events, and it erases the entry when no bits are
    // left.
    struct Entry {
        ControlEvent events;
        Action action;
        const void* target;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    // The last answer from beginTracking or continueTracking; the later hooks run only while it is
    // true.
    bool tracking_ = false;
    // Where the touch was at the last event, counted with the slop; touchesMoved compares against
    // it to detect a crossing.
    bool touchInside_ = false;
};

// A run of attributes over part of a label's or button's text.
using AttributedRuns = std::vector<TextRun>;

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    std::optional<Color> highlightedTextColor;
    // A plain field: assigning it does not request a redraw, so pair it with setNeedsDisplay. It
    // changes the colour only if highlightedTextColor is set.
    bool highlighted = false;
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return style_.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    double lineSpacing() const { return style_.lineSpacing; }
    void setLineSpacing(double spacing);
    UnderlineStyle underline() const { return style_.underline; }
    void setUnderline(UnderlineStyle underline);
    // Attributes over ranges of the text (UTF-16 units); empty for plain text.
    const AttributedRuns& attributedRuns() const { return runs_; }
    // Replaces text and runs together so that the ranges fit the string. A later setText discards
    // the runs.
    void setAttributedText(std::string text, AttributedRuns runs);
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    // When positive, a label of more than one line measures at this width instead of the offered
    // one.
    double preferredMaxLayoutWidth = 0;

    // The one place where text, style, highlight colour and runs are combined. Measuring and
    // drawing both start from it, so they agree on fonts and runs.
    TextRequest textRequest() const;
    Size sizeThatFits(Size size) const override;
    std::string displayText() const override { return text_; }

protected:
    void renderContent(RenderNode& node) const override;

private:
    std::string text_;
    TextStyle style_;
    AttributedRuns runs_;
};
using LabelPtr = std::shared_ptr<Label>;

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Image image);
    explicit ImageView(const Rect& frame);
    ~ImageView() override;
    std::string className() const override { return "ImageView"; }

    const Image& image() const { return image_; }
    void setImage(Image image);
    // Shown while highlighted is true and no animation is running; if it is empty, the plain image
    // stays.
    Image highlightedImage;
    bool highlighted = false;
    // Template rendering in this colour.
    std::optional<Color> imageTint;

    // Frame animation on the clock.
    std::vector<Image> animationImages;
    double animationDuration = 0;  // 0: a thirtieth of a second per frame
    int animationRepeatCount = 0;  // 0: forever
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animationTimer_ != nullptr; }
    // The index of the frame being shown; 0 when the animation is not running.
    std::size_t currentAnimationFrame() const { return frame_; }

    // Loads the picture at the address through the image loader, showing the placeholder
    // meanwhile; a later call (or setImage) wins over an earlier load still in flight.
    void setImageURL(const std::string& url, Image placeholder = {},
                     std::function<void(const Image& image, bool fromNetwork)> completion = {});
    // The address last asked for, even if its load failed; empty after setImage.
    const std::string& imageURL() const { return url_; }

    // How addresses become pictures: by default through the shared image downloader. Tests
    // install a fake. `done` runs on the main queue, with the empty image on failure.
    using Loader = std::function<void(const std::string& url, std::function<void(Image)> done)>;
    // Applies to loads started afterwards in any image view of the process. Loads already running
    // keep the loader they began with.
    static void setLoader(Loader loader);
    static void resetLoader();

    Size sizeThatFits(Size size) const override;
    // The image's file or address, for the tree dump.
    std::string displayText() const override;

protected:
    void renderContent(RenderNode& node) const override;

private:
    Image image_;
    std::string url_;
    // Raised whenever the image or the address is set; a load's answer is accepted only if the
    // number is unchanged.
    std::size_t loadGeneration_ = 0;
    // Not null exactly while animating, which is how isAnimating knows.
    std::shared_ptr<Timer> animationTimer_;
    std::size_t frame_ = 0;
    // Passes completed since startAnimating, counted only when animationRepeatCount is positive.
    int cycles_ = 0;
};
using ImageViewPtr = std::shared_ptr<ImageView>;

class Button : public Control {
public:
    // The type affects default colours and size: custom falls back to a white title and the others
    // to the tint, and only system has a minimum fitting height of 30 and fades a caller's colour
    // when disabled.
    enum class Type { custom, system, detailDisclosure, infoLight, infoDark, contactAdd };
    explicit Button(Type type = Type::custom);
    explicit Button(const Rect& frame, Type type = Type::custom);
    static std::shared_ptr<Button> withType(Type type) { return std::make_shared<Button>(type); }
    std::string className() const override { return "Button"; }
    Type buttonType() const { return type_; }

    // Content set for one state stays stored while another state is showing. Each of these setters
    // refreshes at once, so a change to the current state is visible straight away.
    void setTitle(std::string title, ControlState state = ControlState::normal);
    void setTitleColor(Color color, ControlState state = ControlState::normal);
    void setImage(Image image, ControlState state = ControlState::normal);
    void setBackgroundImage(Image image, ControlState state = ControlState::normal);
    void setAttributedTitle(std::string title, AttributedRuns runs, ControlState state = ControlState::normal);
    // This and titleColorForState give back exactly what was set for the state, or nothing. The
    // two image getters below fall back as drawing does.
    std::optional<std::string> titleForState(ControlState state) const;
    std::optional<Color> titleColorForState(ControlState state) const;
    Image imageForState(ControlState state) const;
    Image backgroundImageForState(ControlState state) const;

    // What shows in the current state (falling back to the normal state's).
    std::string currentTitle() const;
    Color currentTitleColor() const;
    Image currentImage() const;
    Image currentBackgroundImage() const;

    // Use this for the font or alignment. Set the text and colour through the button, as the next
    // refresh overwrites them on the label.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    // Content insets shrink the area for the image and title and enlarge the fitting size; the two
    // insets below only adjust the frame of their own part. Assigning them does not request
    // layout, so call setNeedsLayout.
    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;

    // Loads a background picture from an address for a state, with a placeholder.
    void setBackgroundImageURL(const std::string& url, ControlState state, Image placeholder = {});

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    std::string displayText() const override { return currentTitle(); }
    // The label holds a copy of the resolved colour, so a new tint reaches the title only through
    // a refresh.
    void tintColorDidChange() override { refresh(); }

protected:
    void renderContent(RenderNode& node) const override;

private:
    void refresh();
    Type type_;
    // The maps are keyed by the numeric state mask, with 0 for normal. A missing key means that
    // lookup falls back, whereas a stored empty string or image counts as set and hides the
    // fallback.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, AttributedRuns> attributedRuns_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Image> images_;
    std::map<unsigned, Image> backgroundImages_;
    // Load counters by state mask, raised by each new background so that an older answer is
    // ignored.
    std::map<unsigned, std::size_t> backgroundLoads_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};
using ButtonPtr = std::shared_ptr<Button>;

class Switch : public Control {
public:
    Switch();
    std::string className() const override { return "Switch"; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor;
    std::optional<Color> thumbTintColor;
    // The fitting size is fixed whatever space is offered, and matches the frame set by the
    // constructor.
    Size sizeThatFits(Size) const override { return {51, 31}; }
    std::string displayText() const override { return on_ ? "on" : "off"; }

protected:
    void endTracking(const Touch& touch) override;
    void renderContent(RenderNode& node) const override;

private:
    bool on_ = false;
};

class SegmentedControl : public Control {
public:
    // Stands for no selection and for a point outside the segments.
    static constexpr int noSegment = -1;
    SegmentedControl();
    explicit SegmentedControl(std::vector<std::string> titles);
    std::string className() const override { return "SegmentedControl"; }

    std::size_t numberOfSegments() const { return segments_.size(); }
    void insertSegment(std::string title, std::size_t index, bool animated = false);
    void insertSegment(Image image, std::size_t index, bool animated = false);
    void removeSegment(std::size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(std::string title, std::size_t segment);
    std::string titleForSegment(std::size_t segment) const;
    void setImage(Image image, std::size_t segment);
    // Enables one segment and leaves the control's own flag alone. Declaring it hides the
    // one-argument setEnabled of Control, which the using-declaration below brings back.
    void setEnabled(bool enabled, std::size_t segment);
    bool isEnabledForSegment(std::size_t segment) const;
    using Control::setEnabled;
    int selectedSegmentIndex() const { return selected_; }
    // Programmatic selection sends no action, as on the platform.
    void setSelectedSegmentIndex(int index);
    // When true, the selection is not kept after a tap, and each tap on an enabled segment sends
    // valueChanged.
    bool momentary = false;
    // The segment under a point of the bounds.
    int segmentAtPoint(Point point) const;
    Rect rectForSegment(std::size_t segment) const;
    std::string displayText() const override;

protected:
    void endTracking(const Touch& touch) override;
    void renderContent(RenderNode& node) const override;

private:
    struct Segment {
        std::string title;
        Image image;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    // Either noSegment or an index into segments_; inserts and removals shift it so that it
    // follows its segment.
    int selected_ = noSegment;
};

class Slider : public Control {
public:
    Slider();
    std::string className() const override { return "Slider"; }
    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    // Changing either limit does not move the current value; it is clamped again at the next
    // setValue.
    double minimumValue = 0;
    double maximumValue = 1;
    // True sends valueChanged as the value changes during a drag; false sends it once, on release.
    bool continuous = true;
    std::optional<Color> minimumTrackTintColor;
    std::optional<Color> maximumTrackTintColor;
    std::optional<Color> thumbTintColor;
    std::string displayText() const override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;
    void renderContent(RenderNode& node) const override;

private:
    // Shared by the three hooks, so pressing, dragging and releasing all place the value by the
    // same rule.
    void trackTo(const Touch& touch, bool sendContinuous);
    double value_ = 0;
};

class PageControl : public Control {
public:
    PageControl();
    std::string className() const override { return "PageControl"; }
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage = false;
    std::optional<Color> pageIndicatorTintColor;
    std::optional<Color> currentPageIndicatorTintColor;
    // Gives 16 points of width a page and a height of 37, so 5 pages need 80 by 37; negative
    // counts are treated as 0.
    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
    std::string displayText() const override;

protected:
    void endTracking(const Touch& touch) override;
    void renderContent(RenderNode& node) const override;

private:
    int pages_ = 0;
    // Counted from 0 and kept below pages_, or at 0 when there are no pages. displayText adds 1,
    // so index 2 of 5 reads 3/5.
    int current_ = 0;
};

class ActivityIndicatorView : public View {
public:
    enum class Style { whiteLarge, white, gray };
    explicit ActivityIndicatorView(Style style = Style::white);
    std::string className() const override { return "ActivityIndicatorView"; }
    // Assigning it later does not resize the view; the constructor took the frame from the initial
    // style.
    Style style;
    std::optional<Color> color;
    // When false, the indicator stays visible after stopAnimating.
    bool hidesWhenStopped = true;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    Size sizeThatFits(Size) const override;
    // The indicator's spokes filling `area` of a node, for views that draw one of their own.
    static void renderSpokes(RenderNode& node, const Rect& area, const Color& color);

protected:
    void renderContent(RenderNode& node) const override;

private:
    bool animating_ = false;
};

class ProgressView : public View {
public:
    ProgressView();
    std::string className() const override { return "ProgressView"; }
    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    std::optional<Color> progressTintColor;
    std::optional<Color> trackTintColor;
    // Takes the offered width when it is positive and 150 otherwise; the height is fixed at 2.
    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 150, 2}; }
    std::string displayText() const override;

protected:
    void renderContent(RenderNode& node) const override;

private:
    // A fraction from 0 to 1, not a percentage.
    double progress_ = 0;
};

}  // namespace platform
