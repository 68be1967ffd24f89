/*
 * Turns touches and property changes into control state, action calls and render nodes for the
 * basic widgets. The touch handlers in Control drive a begin, continue, end or cancel hook, and a
 * subclass changes its value in those hooks and reports it through sendActionsForControlEvents.
 * Setters store a value and mark the view for redisplay; renderContent later builds the picture
 * from the stored fields without changing them. Button keeps its content per state and copies what
 * applies now into a label and an image view. Asynchronous image loads carry a generation number,
 * so a late answer cannot replace newer content.
 */
#include "Platform/UI/Controls.h"

#include <algorithm>
#include <cmath>

#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/Timer.h"
#include "Platform/Net/ImageDownloader.h"

namespace platform {

namespace {
constexpr double trackingSlop = 70;  // how far outside the bounds a touch still counts as inside
}

// Control ---------------------------------------------------------------------------------------

void Control::addAction(ControlEvent events, Action action, const void* target) {
    // An empty std::function would throw when called, so it is never stored and
    // sendActionsForControlEvents can call entries without checking them.
    if (!action) return;
    actions_.push_back({events, std::move(action), target});
}

// Takes event bits away from matching entries instead of dropping whole entries. An entry for
// touchDown and touchUpInside has mask 1 + 64 = 65; removing touchDown leaves 64, so it still
// fires on release.
void Control::removeTarget(const void* target, ControlEvent events) {
    for (auto it = actions_.begin(); it != actions_.end();) {
        if ((target == nullptr || it->target == target) && intersects(it->events, events)) {
            unsigned left = unsigned(it->events) & ~unsigned(events);
            if (left == 0) {
                // erase returns the following element, so the loop continues without the increment
                // below; incrementing as well would skip an entry.
                it = actions_.erase(it);
                continue;
            }
            it->events = ControlEvent(left);
        }
        ++it;
    }
}

// Counts entries, not event bits: one action registered for two events counts once, even when both
// are asked about.
std::size_t Control::actionCount(ControlEvent events) const {
    return std::size_t(std::count_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return intersects(e.events, events); }));
}

void Control::sendActionsForControlEvents(ControlEvent events) {
    // An action may drop the last outside reference to this control. The extra shared pointer
    // keeps it alive until the loop ends; it is null when no shared pointer owns the control.
    auto keep = weak_from_this().lock();
    // Iterates over a copy because an action may add or remove entries, which would invalidate
    // iterators into actions_. Entries removed during the pass therefore still run in it, and
    // entries added wait for the next event.
    auto actions = actions_;
    for (auto& e : actions)
        if (intersects(e.events, events)) e.action(*this);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}
void Control::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}
void Control::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Builds the mask from the three flags: highlighted and selected together give 1 + 4 = 5. Normal
// is the absence of bits, not a bit of its own.
ControlState Control::state() const {
    unsigned s = 0;
    if (highlighted_) s |= unsigned(ControlState::highlighted);
    if (!enabled_) s |= unsigned(ControlState::disabled);
    if (selected_) s |= unsigned(ControlState::selected);
    return ControlState(s);
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event) {
    // A disabled control lets touches through to what is behind it.
    if (!enabled_) return nullptr;
    return View::hitTest(point, event);
}

// A negative inset grows the rectangle. For bounds of 51 by 31 at the origin, x may run from -70
// to 121 and y from -70 to 101.
bool Control::isInsideForTracking(Point p) const {
    return bounds().insetBy(-trackingSlop, -trackingSlop).contains(p);
}

bool Control::beginTracking(const Touch&) { return true; }
bool Control::continueTracking(const Touch&) { return true; }
void Control::endTracking(const Touch&) {}
void Control::cancelTracking() {}

// Only the first touch of the set is followed. The hook runs before the highlight and the
// touchDown action, so a slider has already moved to the finger, and sent valueChanged, when
// touchDown handlers run.
void Control::touchesBegan(const TouchSet& touches, const Event*) {
    if (touches.empty() || !enabled_) return;
    auto& touch = *touches.front();
    tracking_ = beginTracking(touch);
    touchInside_ = true;
    setHighlighted(true);
    // Both events go out as one mask, so an action registered for both runs once on a repeated tap
    // rather than twice.
    sendActionsForControlEvents(touch.tapCount > 1 ? (ControlEvent::touchDown | ControlEvent::touchDownRepeat)
                                                   : ControlEvent::touchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event*) {
    if (touches.empty() || !enabled_) return;
    auto& touch = *touches.front();
    bool inside = isInsideForTracking(touch.locationInView(this));
    // Once a hook returns false no further hooks run for this touch, but the highlight and the
    // drag events below carry on.
    if (tracking_) tracking_ = continueTracking(touch);
    // Enter and exit are sent only when the finger crosses the enlarged bounds, while the inside
    // or outside event at the end goes out on each move. A crossing thus sends two events, the
    // crossing first.
    if (inside != touchInside_) {
        setHighlighted(inside);
        sendActionsForControlEvents(inside ? ControlEvent::touchDragEnter : ControlEvent::touchDragExit);
    }
    touchInside_ = inside;
    sendActionsForControlEvents(inside ? ControlEvent::touchDragInside : ControlEvent::touchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event*) {
    if (touches.empty()) return;
    // Several calls below can run actions, first from endTracking and then for the release, and
    // the members are still used between them. This keeps the control alive across the whole
    // sequence.
    auto keep = weak_from_this().lock();
    auto& touch = *touches.front();
    bool inside = isInsideForTracking(touch.locationInView(this));
    setHighlighted(false);
    if (!enabled_) return;
    // The hook runs before the release event, so a handler for touchUpInside on a switch or slider
    // reads the new value, and valueChanged arrives first.
    if (tracking_) endTracking(touch);
    tracking_ = false;
    // Tracking state is cleared before the actions run, so a handler that asks isTracking or
    // isTouchInside sees the touch as finished.
    touchInside_ = false;
    sendActionsForControlEvents(inside ? ControlEvent::touchUpInside : ControlEvent::touchUpOutside);
}

// Calls cancelTracking in place of endTracking, so a switch does not flip and a segment is not
// chosen when the system takes the touch away. The touch set is not read and may be empty.
void Control::touchesCancelled(const TouchSet&, const Event*) {
    setHighlighted(false);
    if (tracking_) cancelTracking();
    tracking_ = false;
    touchInside_ = false;
    sendActionsForControlEvents(ControlEvent::touchCancel);
}

// Label -------------------------------------------------------------------------------------------

Label::Label() {
    // The defaults describe one line that truncates at its tail. Interaction is turned off because
    // a label is normally decoration and should not take touches.
    style_.font = Font::systemFont(17);
    style_.numberOfLines = 1;
    style_.lineBreakMode = LineBreakMode::truncateTail;
    setUserInteractionEnabled(false);
    setBackgroundColor(std::nullopt);
}
Label::Label(const Rect& frame) : Label() { setFrame(frame); }

void Label::setText(std::string text) {
    text_ = std::move(text);
    // Runs are ranges into the previous text, so they go together with it; kept, they would style
    // unrelated characters of the new string.
    runs_.clear();
    setNeedsDisplay();
}
void Label::setAttributedText(std::string text, AttributedRuns runs) {
    text_ = std::move(text);
    runs_ = std::move(runs);
    setNeedsDisplay();
}
void Label::setFont(const Font& font) { style_.font = font; setNeedsDisplay(); }
void Label::setTextColor(const Color& color) { style_.color = color; setNeedsDisplay(); }
void Label::setTextAlignment(TextAlignment a) { style_.alignment = a; setNeedsDisplay(); }
// Negative counts become 0. Like any value other than 1, 0 takes the multi-line path in
// sizeThatFits.
void Label::setNumberOfLines(int lines) { style_.numberOfLines = std::max(0, lines); setNeedsDisplay(); }
void Label::setLineBreakMode(LineBreakMode mode) { style_.lineBreakMode = mode; setNeedsDisplay(); }
void Label::setLineSpacing(double spacing) { style_.lineSpacing = spacing; setNeedsDisplay(); }
void Label::setUnderline(UnderlineStyle u) { style_.underline = u; setNeedsDisplay(); }

TextRequest Label::textRequest() const {
    TextRequest request;
    request.text = text_;
    request.style = style_;
    // Changes the colour in the request only. The style keeps the normal colour, so it comes back
    // when highlighted is cleared.
    if (highlighted && highlightedTextColor) request.style.color = *highlightedTextColor;
    request.runs = runs_;
    return request;
}

// Measures the text and rounds up to whole points, so 40.2 by 17.1 becomes 41 by 18; rounding down
// could leave a frame too small for its own text. Empty text takes no space.
Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    TextRequest request = textRequest();
    // A single line is measured with width 0, so the offered width has no effect. Several lines
    // wrap at the offered width, unless preferredMaxLayoutWidth is positive and replaces it.
    double width = style_.numberOfLines == 1 ? 0 : size.width;
    if (preferredMaxLayoutWidth > 0 && style_.numberOfLines != 1) width = preferredMaxLayoutWidth;
    // Measuring with a truncating mode could report less than the wrapped text needs, so those
    // modes are swapped for word wrapping here. Only the local request changes; drawing still uses
    // the chosen mode.
    if (style_.numberOfLines != 1 && request.style.lineBreakMode != LineBreakMode::charWrap)
        request.style.lineBreakMode = LineBreakMode::wordWrap;
    request.style.numberOfLines = style_.numberOfLines;
    Rect used = boundingRectForText(request, {width, 0});
    return {std::ceil(used.width()), std::ceil(used.height())};
}

void Label::renderContent(RenderNode& node) const {
    if (text_.empty()) return;
    RenderText t;
    t.request = textRequest();
    t.rect = {0, 0, bounds().width(), bounds().height()};
    t.centerVertically = true;
    node.text = std::move(t);
}

// ImageView ---------------------------------------------------------------------------------------

namespace {
// One loader shared by all image views, built on first use so that it does not depend on the
// initialisation order of other files. While it is empty, setImageURL uses defaultLoad.
ImageView::Loader& loaderSlot() {
    static ImageView::Loader loader;
    return loader;
}

// Downloads and decodes, reporting a failed download as an empty image so that the receiver has
// just one failure case to test.
void defaultLoad(const std::string& url, std::function<void(Image)> done) {
    ImageDownloader::shared().load(url, [done](const ImageResult& result) {
        if (!result.succeeded()) return done(Image());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.data->data());
        done(Image::decode(std::span<const std::uint8_t>(bytes, result.data->size())));
    });
}
}  // namespace

void ImageView::setLoader(Loader loader) { loaderSlot() = std::move(loader); }
void ImageView::resetLoader() { loaderSlot() = nullptr; }

ImageView::ImageView() { setUserInteractionEnabled(false); }
ImageView::ImageView(Image image) : ImageView() {
    image_ = std::move(image);
    // The view takes the image's own size at the origin; a caller wanting another place or size
    // sets the frame afterwards.
    setFrame({0, 0, image_.size().width, image_.size().height});
}
ImageView::ImageView(const Rect& frame) : ImageView() { setFrame(frame); }
ImageView::~ImageView() {
    // The timer's callback holds the view only weakly, so a running animation does not keep the
    // view alive. The repeating timer has to be ended here.
    if (animationTimer_) animationTimer_->invalidate();
}

void ImageView::setImage(Image image) {
    image_ = std::move(image);
    url_.clear();
    // Makes any load still in flight out of date, so its picture cannot replace this image. The
    // completion of that load is then not called either.
    ++loadGeneration_;
    setNeedsDisplay();
}

// Shows the placeholder at once, then swaps in the loaded picture. A failed load leaves the
// placeholder and still calls the completion, with an empty image. The completion is not called
// when the address is empty or a newer image has been set.
void ImageView::setImageURL(const std::string& url, Image placeholder,
                            std::function<void(const Image&, bool)> completion) {
    image_ = std::move(placeholder);
    url_ = url;
    // Each call takes its own number. If a first call takes 1 and a second takes 2, the answer to
    // the first finds 2 in loadGeneration_ and is dropped, whichever arrives first. State is set
    // before the load starts, so a loader that answers at once is not overwritten.
    std::size_t generation = ++loadGeneration_;
    setNeedsDisplay();
    if (url.empty()) return;
    // A view with no shared owner, such as one on the stack, gets an empty weak pointer; the
    // callback then finds no view and returns.
    std::weak_ptr<View> weak = weak_from_this().expired() ? std::weak_ptr<View>() : std::weak_ptr<View>(sharedView());
    auto done = [weak, generation, completion](Image image) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        if (!self || self->loadGeneration_ != generation) return;
        if (!image.isEmpty()) {
            self->image_ = image;
            self->setNeedsDisplay();
        }
        if (completion) completion(image, true);
    };
    if (loaderSlot()) loaderSlot()(url, done);
    else defaultLoad(url, done);
}

void ImageView::startAnimating() {
    // An existing timer means the animation is running, so a second call neither restarts it nor
    // adds another timer.
    if (animationImages.empty() || animationTimer_) return;
    frame_ = 0;
    cycles_ = 0;
    // animationDuration covers one pass through the images: 1 second with 4 images gives 0.25
    // seconds a frame. The interval is fixed here, so later changes to the duration or the images
    // affect the rate only after a stop and a new start.
    double perFrame = animationDuration > 0 ? animationDuration / animationImages.size() : 1.0 / 30;
    std::weak_ptr<View> weak = sharedView();
    animationTimer_ = Timer::scheduled(seconds(perFrame), true, [weak](Timer&) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        if (!self || self->animationImages.empty()) return;
        // Passing the last image wraps to 0 and completes a cycle. With 3 images and a repeat
        // count of 2, the sixth tick completes the second cycle and stops the animation.
        if (++self->frame_ >= self->animationImages.size()) {
            self->frame_ = 0;
            if (self->animationRepeatCount > 0 && ++self->cycles_ >= self->animationRepeatCount) {
                self->stopAnimating();
                return;
            }
        }
        self->setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (animationTimer_) animationTimer_->invalidate();
    // Dropping the pointer is what makes isAnimating false, so renderContent goes back to the
    // still image.
    animationTimer_.reset();
    frame_ = 0;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_.isEmpty() ? Size{0, 0} : image_.size(); }

std::string ImageView::displayText() const { return url_; }

void ImageView::renderContent(RenderNode& node) const {
    Image shown = image_;
    // Picks the animation frame first, then the highlighted image, then the plain one. The index
    // check covers animationImages being shortened while the timer runs.
    if (isAnimating() && frame_ < animationImages.size()) shown = animationImages[frame_];
    else if (highlighted && !highlightedImage.isEmpty()) shown = highlightedImage;
    if (shown.isEmpty()) return;
    RenderImage img;
    img.image = shown;
    img.contentMode = contentMode();
    img.tint = imageTint;
    node.images.push_back(std::move(img));
}

// Button ------------------------------------------------------------------------------------------

Button::Button(Type type) : type_(type) {
    // Both parts start hidden, and refresh shows them once they have content. They are not added
    // as subviews here; renderContent draws them as child nodes itself.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::center);
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    imageView_->setContentMode(ContentMode::center);
}
Button::Button(const Rect& frame, Type type) : Button(type) { setFrame(frame); }

namespace {
// Finds the value for a state: the exact mask first, then the selected entry if the mask contains
// selected, then the normal entry, else null. With entries for 0 and 4, state 6 (disabled and
// selected) yields entry 4, and state 2 yields entry 0. The pointer refers into the map, so use it
// before that entry is erased.
template <class Map>
auto lookup(const Map& map, ControlState state) -> const typename Map::mapped_type* {
    unsigned s = unsigned(state);
    if (auto it = map.find(s); it != map.end()) return &it->second;
    // Highlighted-and-selected falls back to selected, then to highlighted.
    if ((s & unsigned(ControlState::selected)) && (s & unsigned(ControlState::highlighted))) {
        if (auto it = map.find(unsigned(ControlState::selected)); it != map.end()) return &it->second;
    }
    if (auto it = map.find(s & unsigned(ControlState::selected)); s != 0 && it != map.end() && (s & unsigned(ControlState::selected)))
        return &it->second;
    if (auto it = map.find(0u); it != map.end()) return &it->second;
    return nullptr;
}
}  // namespace

void Button::setTitle(std::string title, ControlState state) {
    titles_[unsigned(state)] = std::move(title);
    // A plain title drops the runs stored for the same state, since they were ranges into the old
    // title.
    attributedRuns_.erase(unsigned(state));
    refresh();
}
void Button::setAttributedTitle(std::string title, AttributedRuns runs, ControlState state) {
    titles_[unsigned(state)] = std::move(title);
    attributedRuns_[unsigned(state)] = std::move(runs);
    refresh();
}
void Button::setTitleColor(Color color, ControlState state) { titleColors_[unsigned(state)] = color; refresh(); }
void Button::setImage(Image image, ControlState state) { images_[unsigned(state)] = std::move(image); refresh(); }
void Button::setBackgroundImage(Image image, ControlState state) {
    backgroundImages_[unsigned(state)] = std::move(image);
    // Outdates a background load still pending for this state. Counters are kept per state, so
    // loads for other states go on.
    ++backgroundLoads_[unsigned(state)];
    refresh();
}

// Reports only what was set for exactly this state, with no fallback, unlike imageForState and
// backgroundImageForState, which go through lookup.
std::optional<std::string> Button::titleForState(ControlState state) const {
    if (auto it = titles_.find(unsigned(state)); it != titles_.end()) return it->second;
    return std::nullopt;
}
std::optional<Color> Button::titleColorForState(ControlState state) const {
    if (auto it = titleColors_.find(unsigned(state)); it != titleColors_.end()) return it->second;
    return std::nullopt;
}
Image Button::imageForState(ControlState state) const {
    auto p = lookup(images_, state);
    return p ? *p : Image();
}
Image Button::backgroundImageForState(ControlState state) const {
    auto p = lookup(backgroundImages_, state);
    return p ? *p : Image();
}

std::string Button::currentTitle() const {
    auto p = lookup(titles_, state());
    return p ? *p : std::string();
}
// A colour set by the caller wins, but a system button that is disabled and has no disabled colour
// shows it at 0.35 opacity. With no colour set, a custom button uses white; other types use the
// tint, at 0.2 opacity while highlighted, or a faint grey when disabled.
Color Button::currentTitleColor() const {
    if (auto p = lookup(titleColors_, state())) {
        if (!isEnabled() && !titleColors_.count(unsigned(ControlState::disabled)) && type_ == Type::system)
            return p->withAlpha(0.35);
        return *p;
    }
    if (type_ == Type::custom) return Color::white();
    Color tint = tintColor();
    return isEnabled() ? (isHighlighted() ? tint.withAlpha(0.2) : tint) : Color::fromWhite(0.5, 0.35);
}
Image Button::currentImage() const { return imageForState(state()); }
Image Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

// The base setter must run first in these three overrides: refresh reads state(), and would
// otherwise copy the previous state's content into the label and image view.
void Button::setEnabled(bool enabled) { Control::setEnabled(enabled); refresh(); }
void Button::setSelected(bool selected) { Control::setSelected(selected); refresh(); }
void Button::setHighlighted(bool highlighted) { Control::setHighlighted(highlighted); refresh(); }

// Follows the same generation scheme as ImageView::setImageURL, counted per state. A failed load
// leaves the placeholder in place, and an empty address only sets the placeholder.
void Button::setBackgroundImageURL(const std::string& url, ControlState state, Image placeholder) {
    unsigned key = unsigned(state);
    backgroundImages_[key] = std::move(placeholder);
    std::size_t generation = ++backgroundLoads_[key];
    refresh();
    if (url.empty()) return;
    std::weak_ptr<View> weak = sharedView();
    // Borrow an image view's loading (and its test seam) for the picture.
    auto loader = std::make_shared<ImageView>();
    // The load refers to its image view only weakly, so the completion must hold loader itself;
    // without that the view would die on return and the answer would be dropped. The reset gives
    // the reference up once the answer is in.
    loader->setImageURL(url, {}, [weak, key, generation, loader](const Image& image, bool) mutable {
        auto self = std::static_pointer_cast<Button>(weak.lock());
        loader.reset();
        if (!self || self->backgroundLoads_[key] != generation || image.isEmpty()) return;
        self->backgroundImages_[key] = image;
        self->refresh();
    });
}

// Copies the content for the current state into the label and the image view. Text, text colour,
// image and hidden flags set directly on those parts are overwritten here, while the label's font
// and alignment are left as the caller set them.
void Button::refresh() {
    std::string title = currentTitle();
    auto runs = lookup(attributedRuns_, state());
    if (runs) titleLabel_->setAttributedText(title, *runs);
    else titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setHidden(title.empty());
    Image image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(image.isEmpty());
    setNeedsLayout();
    setNeedsDisplay();
}

// Places image and title side by side: a 40 by 18 title, a 20 by 20 image and content insets of 5
// on each side give 70 by 30. A background image can only enlarge the result. Title and image edge
// insets are not counted.
Size Button::sizeThatFits(Size) const {
    Size title = currentTitle().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
    Image image = currentImage();
    Size img = image.isEmpty() ? Size{} : image.size();
    double w = title.width + img.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(title.height, img.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    if (Image bg = currentBackgroundImage(); !bg.isEmpty()) {
        w = std::max(w, bg.size().width);
        h = std::max(h, bg.size().height);
    }
    if (type_ == Type::system && h < 30) h = 30;
    return {w, h};
}

// Puts the image to the left of the title and aligns the two as a group. With content 100 wide
// from 0, a 20 wide image and a 50 wide title, the group is 70 wide, so the image starts at 15 and
// the title at 35.
void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect content = bounds().insetBy(contentEdgeInsets);
    Size title = currentTitle().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
    title.width = std::min(title.width, std::max(0.0, content.width()));
    Image image = currentImage();
    Size img = image.isEmpty() ? Size{} : image.size();
    double total = title.width + img.width;
    double x = content.minX();
    switch (contentHorizontalAlignment) {
    case ContentHorizontalAlignment::center: x = content.minX() + (content.width() - total) / 2; break;
    case ContentHorizontalAlignment::right: x = content.maxX() - total; break;
    // Left and fill both start at the content's left edge; neither stretches the parts.
    default: break;
    }
    auto vertical = [&](double h) {
        switch (contentVerticalAlignment) {
        case ContentVerticalAlignment::top: return content.minY();
        case ContentVerticalAlignment::bottom: return content.maxY() - h;
        // Fill is treated as center, and each part is centred by its own height.
        default: return content.minY() + (content.height() - h) / 2;
        }
    };
    Rect imageRect{x, vertical(img.height), img.width, img.height};
    Rect titleRect{x + img.width, vertical(title.height), title.width, title.height};
    // Edge insets are applied after the group is placed, so insetting one part does not move the
    // other.
    imageView_->setFrame(imageRect.insetBy(imageEdgeInsets));
    titleLabel_->setFrame(titleRect.insetBy(titleEdgeInsets));
}

void Button::renderContent(RenderNode& node) const {
    // The background goes into the node's own images and is stretched to the bounds, while image
    // and title become child nodes.
    if (Image bg = currentBackgroundImage(); !bg.isEmpty()) {
        RenderImage r;
        r.image = bg;
        r.contentMode = ContentMode::scaleToFill;
        node.images.push_back(std::move(r));
    }
    // The image and title are drawn as children of the button's node.
    for (auto* part : {static_cast<View*>(imageView_.get()), static_cast<View*>(titleLabel_.get())}) {
        if (part->isHidden()) continue;
        node.children.push_back(part->renderNode());
    }
}

// Switch ------------------------------------------------------------------------------------------

Switch::Switch() { setFrame({0, 0, 51, 31}); }

// Setting the value from code sends no action; only a finished touch sends valueChanged.
void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch& touch) {
    // Releasing beyond the tracking slop leaves the value alone, which lets the user back out by
    // dragging away.
    if (!isInsideForTracking(touch.locationInView(this))) return;
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::valueChanged);
}

void Switch::renderContent(RenderNode& node) const {
    node.backgroundColor = on_ ? onTintColor.value_or(Color::fromRGB255(76, 217, 100)) : Color::fromWhite(0.9);
    node.cornerRadius = bounds().height() / 2;
    RenderNode thumb;
    double d = bounds().height() - 2;
    // Leaves a margin of one point around the thumb. At 51 by 31 the thumb is 29 across and sits
    // at x = 1 when off and at 51 - 29 - 1 = 21 when on.
    thumb.frame = {on_ ? bounds().width() - d - 1 : 1, 1, d, d};
    thumb.backgroundColor = thumbTintColor.value_or(Color::white());
    thumb.cornerRadius = d / 2;
    node.children.push_back(thumb);
}

// Segmented control -------------------------------------------------------------------------------

SegmentedControl::SegmentedControl() { setFrame({0, 0, 0, 29}); }
SegmentedControl::SegmentedControl(std::vector<std::string> titles) : SegmentedControl() {
    for (auto& t : titles) segments_.push_back({t, {}, true});
    // Starts at 60 points a segment, so three titles give a width of 180. Later inserts and
    // removals leave the frame alone and change the width of each segment instead.
    setFrame({0, 0, 60.0 * segments_.size(), 29});
}

void SegmentedControl::insertSegment(std::string title, std::size_t index, bool) {
    segments_.insert(segments_.begin() + std::min(index, segments_.size()), Segment{std::move(title), {}, true});
    // Keeps the same segment selected when its position moves: with 1 selected, inserting at 0 or
    // 1 makes it 2, and inserting at 2 changes nothing.
    if (selected_ >= int(index)) ++selected_;
    setNeedsDisplay();
}
void SegmentedControl::insertSegment(Image image, std::size_t index, bool) {
    segments_.insert(segments_.begin() + std::min(index, segments_.size()), Segment{{}, std::move(image), true});
    if (selected_ >= int(index)) ++selected_;
    setNeedsDisplay();
}
void SegmentedControl::removeSegment(std::size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection; removing an earlier one moves it down,
    // so 2 becomes 1 after segment 0 goes.
    if (selected_ == int(index)) selected_ = noSegment;
    else if (selected_ > int(index)) --selected_;
    setNeedsDisplay();
}
void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = noSegment;
    setNeedsDisplay();
}
void SegmentedControl::setTitle(std::string title, std::size_t segment) {
    if (segment < segments_.size()) segments_[segment].title = std::move(title);
    setNeedsDisplay();
}
std::string SegmentedControl::titleForSegment(std::size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : std::string();
}
void SegmentedControl::setImage(Image image, std::size_t segment) {
    if (segment < segments_.size()) segments_[segment].image = std::move(image);
    setNeedsDisplay();
}
void SegmentedControl::setEnabled(bool enabled, std::size_t segment) {
    if (segment < segments_.size()) segments_[segment].enabled = enabled;
}
bool SegmentedControl::isEnabledForSegment(std::size_t segment) const {
    return segment < segments_.size() && segments_[segment].enabled;
}
void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index out of range, noSegment included, clears the selection.
    selected_ = (index >= 0 && index < int(segments_.size())) ? index : noSegment;
    setNeedsDisplay();
}

// Segments share the width equally: at 180 by 29 with three segments, segment 2 is at x = 120, 60
// wide. The index is not checked against the count.
Rect SegmentedControl::rectForSegment(std::size_t segment) const {
    if (segments_.empty()) return {};
    double w = bounds().width() / segments_.size();
    return {w * segment, 0, w, bounds().height()};
}

int SegmentedControl::segmentAtPoint(Point p) const {
    if (segments_.empty() || !bounds().contains(p)) return noSegment;
    int i = int(p.x / (bounds().width() / segments_.size()));
    // A point near the right edge could round up to an index equal to the count; the clamp keeps
    // it on the last segment.
    return std::clamp(i, 0, int(segments_.size()) - 1);
}

// The release must be within the real bounds, without the 70 point slop, and on an enabled
// segment. A release just outside therefore changes nothing although Control still sends
// touchUpInside.
void SegmentedControl::endTracking(const Touch& touch) {
    int i = segmentAtPoint(touch.locationInView(this));
    if (i == noSegment || !segments_[std::size_t(i)].enabled) return;
    // Compared before selected_ is overwritten. Tapping the selected segment again sends nothing,
    // except on a momentary control, which reports each tap.
    bool changed = i != selected_;
    selected_ = momentary ? noSegment : i;
    setNeedsDisplay();
    if (changed || momentary) sendActionsForControlEvents(ControlEvent::valueChanged);
}

// Marks the selection with brackets and separates segments with bars, as in A|[B]|C.
std::string SegmentedControl::displayText() const {
    std::string out;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (i) out += "|";
        out += int(i) == selected_ ? "[" + segments_[i].title + "]" : segments_[i].title;
    }
    return out;
}

void SegmentedControl::renderContent(RenderNode& node) const {
    Color tint = tintColor();
    node.borderColor = tint;
    node.borderWidth = 1;
    node.cornerRadius = 4;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        RenderNode seg;
        seg.frame = rectForSegment(i);
        bool on = int(i) == selected_;
        if (on) seg.backgroundColor = tint;
        // A title takes precedence: the image is drawn only when the segment has no title.
        if (!segments_[i].title.empty()) {
            RenderText t;
            t.request.text = segments_[i].title;
            t.request.style.font = Font::systemFont(13);
            t.request.style.color = on ? Color::white() : tint;
            t.request.style.alignment = TextAlignment::center;
            t.request.style.numberOfLines = 1;
            t.rect = {0, 0, seg.frame.width(), seg.frame.height()};
            seg.text = t;
        } else if (!segments_[i].image.isEmpty()) {
            seg.images.push_back({segments_[i].image, ContentMode::center, std::nullopt, std::nullopt});
        }
        node.children.push_back(std::move(seg));
    }
}

// Slider ------------------------------------------------------------------------------------------

Slider::Slider() { setFrame({0, 0, 118, 31}); }

void Slider::setValue(double value, bool) {
    // std::clamp needs its lower bound not to exceed the upper one. If maximumValue is below
    // minimumValue, the range shrinks to the minimum.
    value_ = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue));
    setNeedsDisplay();
}

// Maps the finger's position across the width to the range: x = 59 on a width of 118 is 0.5, which
// gives 5 in a range of 0 to 10. Positions past either end stick to that end.
void Slider::trackTo(const Touch& touch, bool sendContinuous) {
    double w = bounds().width();
    // A slider without width has no position to map, and the division below would be by zero.
    if (w <= 0) return;
    double x = std::clamp(touch.locationInView(this).x / w, 0.0, 1.0);
    double old = value_;
    setValue(minimumValue + x * (maximumValue - minimumValue));
    // Comparing with the old value avoids an event for vertical moves or for a finger held past an
    // end.
    if (sendContinuous && continuous && old != value_) sendActionsForControlEvents(ControlEvent::valueChanged);
}

bool Slider::beginTracking(const Touch& touch) {
    trackTo(touch, true);
    return true;
}
bool Slider::continueTracking(const Touch& touch) {
    trackTo(touch, true);
    return true;
}
void Slider::endTracking(const Touch& touch) {
    trackTo(touch, true);
    // A slider that is not continuous stays silent during the drag and reports once here, whether
    // or not the value moved.
    if (!continuous) sendActionsForControlEvents(ControlEvent::valueChanged);
}

std::string Slider::displayText() const { return std::to_string(value_); }

void Slider::renderContent(RenderNode& node) const {
    double w = bounds().width(), h = bounds().height();
    double span = maximumValue - minimumValue;
    // An empty range puts the thumb at the start instead of dividing by zero.
    double f = span > 0 ? (value_ - minimumValue) / span : 0;
    RenderNode track;
    track.frame = {0, h / 2 - 1, w, 2};
    track.backgroundColor = maximumTrackTintColor.value_or(Color::fromWhite(0.72));
    RenderNode filled;
    filled.frame = {0, h / 2 - 1, w * f, 2};
    filled.backgroundColor = minimumTrackTintColor.value_or(tintColor());
    RenderNode thumb;
    // Centres the thumb on the end of the filled part: with a height of 31 it is 27 wide and
    // starts 13.5 to the left of w * f. At either end of the range half of it extends past the
    // track.
    thumb.frame = {w * f - h / 2 + 2, 2, h - 4, h - 4};
    thumb.backgroundColor = thumbTintColor.value_or(Color::white());
    thumb.cornerRadius = (h - 4) / 2;
    thumb.borderWidth = 0.5;
    thumb.borderColor = Color::fromWhite(0.7);
    node.children.push_back(track);
    node.children.push_back(filled);
    node.children.push_back(thumb);
}

// Page control ------------------------------------------------------------------------------------

PageControl::PageControl() = default;

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Pulls the current page back into range: on page 4 of 5, a change to 3 pages moves to page 2.
    // The inner max keeps the upper bound at 0 when there are no pages, since std::clamp needs
    // ordered bounds.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}
void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}
Size PageControl::sizeForNumberOfPages(int pages) const { return {std::max(0, pages) * 16.0, 37}; }

// The half of the control that was touched decides the direction, right for the next page and left
// for the previous one. At the first or last page a step outward changes nothing and sends
// nothing.
void PageControl::endTracking(const Touch& touch) {
    if (pages_ <= 1) return;
    bool forward = touch.locationInView(this).x >= bounds().midX() - bounds().minX() + bounds().minX();
    int next = std::clamp(current_ + (forward ? 1 : -1), 0, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::valueChanged);
}

std::string PageControl::displayText() const { return std::to_string(current_ + 1) + "/" + std::to_string(pages_); }

void PageControl::renderContent(RenderNode& node) const {
    if (hidesForSinglePage && pages_ <= 1) return;
    double total = pages_ * 16.0;
    double x0 = (bounds().width() - total) / 2;
    for (int i = 0; i < pages_; ++i) {
        RenderNode dot;
        // Each dot is 7 wide in a 16 point cell, with 4.5 on each side. Five pages on a width of
        // 100 take 80, so the row starts at 10 and the first dot at 14.5.
        dot.frame = {x0 + i * 16.0 + 4.5, bounds().height() / 2 - 3.5, 7, 7};
        dot.cornerRadius = 3.5;
        dot.backgroundColor = i == current_ ? currentPageIndicatorTintColor.value_or(Color::white())
                                            : pageIndicatorTintColor.value_or(Color::fromWhite(1, 0.2));
        node.children.push_back(dot);
    }
}

// Activity indicator and progress -----------------------------------------------------------------

ActivityIndicatorView::ActivityIndicatorView(Style s) : style(s) {
    Size size = sizeThatFits({});
    setFrame({0, 0, size.width, size.height});
    setHidden(true);
    setUserInteractionEnabled(false);
}

Size ActivityIndicatorView::sizeThatFits(Size) const { return style == Style::whiteLarge ? Size{37, 37} : Size{20, 20}; }

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}
void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    // hidesWhenStopped is read only at this moment, so changing it later does not hide an
    // indicator that has already stopped.
    if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::renderContent(RenderNode& node) const {
    renderSpokes(node, bounds(), color.value_or(style == Style::gray ? Color::gray() : Color::white()));
}

// Places eight dots on a ring at 0.6 of the radius, with opacity rising from 0.3 to 0.9125. For a
// 20 point area the radius is 10, the ring 6 and each dot 3 wide, the minimum. Both centre
// coordinates use half the width, so the area should be square.
void ActivityIndicatorView::renderSpokes(RenderNode& node, const Rect& area, const Color& color) {
    const double r = area.width() / 2;
    const double dot = std::max(3.0, r / 4);
    for (int i = 0; i < 8; ++i) {
        double angle = i * M_PI / 4;
        RenderNode spoke;
        spoke.frame = {area.origin.x + r + std::cos(angle) * r * 0.6 - dot / 2,
                       area.origin.y + r + std::sin(angle) * r * 0.6 - dot / 2, dot, dot};
        spoke.backgroundColor = color.withAlpha(0.3 + 0.7 * i / 8.0);
        spoke.cornerRadius = dot / 2;
        node.children.push_back(spoke);
    }
}

ProgressView::ProgressView() { setFrame({0, 0, 150, 2}); }

// Values outside 0 to 1 are clamped, which keeps the bar drawn below within the view's width.
void ProgressView::setProgress(double p, bool) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

// Rounds to the nearest whole percent, so 0.426 reads as 43%.
std::string ProgressView::displayText() const { return std::to_string(int(std::lround(progress_ * 100))) + "%"; }

void ProgressView::renderContent(RenderNode& node) const {
    node.backgroundColor = trackTintColor.value_or(Color::fromWhite(0.72));
    RenderNode bar;
    // Fills from the left in proportion: 0.4 of a 150 point width is 60.
    bar.frame = {0, 0, bounds().width() * progress_, bounds().height()};
    bar.backgroundColor = progressTintColor.value_or(tintColor());
    node.children.push_back(bar);
}

}  // namespace platform
