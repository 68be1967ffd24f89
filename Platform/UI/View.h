#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/RenderNode.h"
#include "Platform/UI/Responder.h"

namespace platform {

class GestureRecognizer;
class ViewController;
class Window;

enum class AutoresizingMask : unsigned {
    none = 0,
    flexibleLeftMargin = 1 << 0,
    flexibleWidth = 1 << 1,
    flexibleRightMargin = 1 << 2,
    flexibleTopMargin = 1 << 3,
    flexibleHeight = 1 << 4,
    flexibleBottomMargin = 1 << 5,
};
constexpr AutoresizingMask operator|(AutoresizingMask a, AutoresizingMask b) {
    return AutoresizingMask(unsigned(a) | unsigned(b));
}
constexpr bool hasFlag(AutoresizingMask mask, AutoresizingMask flag) {
    return (unsigned(mask) & unsigned(flag)) != 0;
}

// The drawing attributes a view's backing layer has beyond the view's own: plain data that
// the renderer reads.
struct Layer {
    double cornerRadius = 0;
    std::uint8_t roundedCorners = allCorners;  // which corners cornerRadius rounds
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    std::optional<Color> shadowColor;  // black when a shadow opacity is set
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
};

// A layer transition: the view's content as it was when the transition was added gives way to
// its content now over the duration on the shared clock. A push moves the new content in from
// the subtype's side (from the left when none) and the old out the other way; move-in slides the
// new over the old, reveal slides the old away; a fade crosses their alphas. `completion`
// (finished) runs on the main queue at the end, or with false when a later transition of the
// view took over.
struct ViewTransition {
    enum class Type { fade, push, moveIn, reveal };
    enum class Subtype { none, fromLeft, fromRight, fromTop, fromBottom };
    enum class Timing { linear, easeIn, easeOut, easeInOut };
    Type type = Type::fade;
    Subtype subtype = Subtype::none;
    double duration = 0.25;
    Timing timing = Timing::linear;
    std::function<void(bool finished)> completion;
};
struct ActiveTransition;

// Small geometry helpers the layer uses everywhere.
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double distance(Point a, Point b);

// A rectangle of the screen with subviews. Views are owned by their superview (shared), know
// it weakly, and live on the main thread. Geometry follows the platform: `frame` in the
// superview's coordinates, `bounds` in the view's own (its origin is the scroll offset),
// `center` and `transform` about the centre. Setting a property inside View::animate records
// an animation; the value itself changes at once, as on the platform.
class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T = View, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    // The owning pointer of this view; null for a view not (yet) owned by one, as inside its
    // constructor. Subviews and gesture recognizers may be added in constructors all the same.
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(weak_from_this().lock()); }
    std::shared_ptr<const View> sharedView() const { return std::static_pointer_cast<const View>(weak_from_this().lock()); }

    // Geometry.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return layer_.masksToBounds; }
    void setClipsToBounds(bool clips) { layer_.masksToBounds = clips; setNeedsDisplay(); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; setNeedsDisplay(); }
    Color tintColor() const;  // inherited from the superview when not set
    void setTintColor(std::optional<Color> color);
    Layer& layer() { setNeedsDisplay(); return layer_; }
    const Layer& layer() const { return layer_; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant with the tag, depth-first, the view itself first.
    std::shared_ptr<View> viewWithTag(int tag);

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }

    // Hierarchy.
    std::shared_ptr<View> superview() const;
    View* superviewPointer() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adding a view that has another superview moves it; adding it to its own superview again
    // brings it to the front.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void exchangeSubviewAt(std::size_t first, std::size_t second);
    void removeFromSuperview();
    void removeAllSubviews();
    bool isDescendantOf(const View* view) const;
    // The window at the root of the hierarchy, if any.
    std::shared_ptr<Window> window() const;
    // The controller whose root view this is.
    std::shared_ptr<ViewController> owningViewController() const { return viewController_.lock(); }
    // The nearest controller up the responder chain.
    std::shared_ptr<ViewController> enclosingViewController() const;

    // Hooks.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    // The tint this view inherits may have changed: its own or an ancestor's was set, or it
    // moved under another superview. Views that bake the tint into their content refresh here.
    virtual void tintColorDidChange();

    // Layout. setNeedsLayout marks the view and schedules a layout pass of its window at the
    // next turn of the main run loop; layoutIfNeeded runs the pending layout of this subtree now.
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }

    // Marks the window as changed, for runners that redraw only then.
    void setNeedsDisplay();

    // Coordinates. A null view means window coordinates.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Hit-testing skips hidden views, views of alpha below 0.01 and views that take no touches;
    // the front-most subview that contains the point wins.
    virtual bool pointInside(Point point, const Event* event) const;
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // Editing: asks the first responder inside this view to resign. Returns whether it did.
    bool endEditing(bool force);

    // Drawing: the node tree of this view and its visible subviews for the renderer.
    RenderNode renderNode() const;
    // The text a test or the tree dump shows for this view ("" when none).
    virtual std::string displayText() const { return ""; }
    // The type name shown in tree dumps.
    virtual std::string className() const { return "View"; }

    // Values as they look now, while animations run (the model values otherwise).
    Rect presentationFrame() const;
    double presentationAlpha() const;
    AffineTransform presentationTransform() const;

    // Animations of frame, bounds, centre, alpha, transform and background colour. Changes made
    // inside `animations` take effect at once; `completion(finished)` runs on the main queue when
    // they end on the shared clock (false when a later animation of the same property took over).
    enum class AnimationCurve { easeInOut, easeIn, easeOut, linear };
    struct AnimationOptions {
        double delay = 0;
        AnimationCurve curve = AnimationCurve::easeInOut;
        bool beginFromCurrentState = false;
        bool allowUserInteraction = false;
        bool repeat = false;
        bool autoreverse = false;
    };
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, AnimationOptions options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // Named begin/commit animations.
    static void beginAnimations(const std::string& name);
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool value);
    static void setAnimationDidStop(std::function<void(const std::string& name, bool finished)> handler);
    static void commitAnimations();
    // Changes inside run without animation even within an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Animations still running (tests).
    static std::size_t runningAnimationCount();
    bool hasRunningAnimations() const;

    // Transitions added to this view (its layer), in order; the record stays after they end.
    void addTransition(const ViewTransition& transition);
    const std::vector<ViewTransition>& transitions() const { return transitions_; }
    bool isTransitioning() const { return activeTransition_ != nullptr; }

    // Responder.
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // Adds the view's own content (text, image...) to its node; the base draws nothing.
    virtual void renderContent(RenderNode& node) const;
    // The size of the bounds changed from `oldSize`; applies autoresizing and marks layout.
    virtual void boundsSizeChanged(Size oldSize);

private:
    friend class ViewController;
    friend class Window;
    friend struct ViewAnimator;
    void insertAt(const std::shared_ptr<View>& view, std::size_t index);
    void detachFromSuperview();
    void applyAutoresizing(Size oldSuperSize, Size newSuperSize);
    void notifyMovedToWindow(Window* oldWindow, Window* newWindow, bool after);
    void notifyTintChanged();
    Window* rootWindow() const;
    void renderInto(RenderNode& node) const;
    void composeTransition(RenderNode& node) const;
    void finishTransition(bool finished);

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    Layer layer_;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    AutoresizingMask autoresizingMask_ = AutoresizingMask::none;
    std::string accessibilityLabel_;
    std::string accessibilityIdentifier_;
    View* superview_ = nullptr;  // the superview owns this view and clears this when it goes
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::weak_ptr<ViewController> viewController_;
    std::vector<ViewTransition> transitions_;
    std::shared_ptr<ActiveTransition> activeTransition_;
};

}  // namespace platform
