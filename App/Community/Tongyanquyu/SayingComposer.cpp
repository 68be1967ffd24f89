/*
 * Runs the two steps of composing a saying. The first screen hands its text to a new second
 * screen, which keeps one current picture together with its fitted, largest and resting frames.
 * Choosing a picture clears the old views and builds new ones around it; gestures move the image
 * view freely and, when they end, settle() corrects the frame and records it in latestFrame_.
 * Publishing cuts the square from that recorded frame, not from the view, so latestFrame_ has to
 * be kept in step with whatever the picture comes to rest on.
 */
#include "App/Community/Tongyanquyu/SayingComposer.h"

#include <random>

#include "App/Backend/Hfb.h"
#include "App/Community/Common/PhotoChoice.h"
#include "App/Community/Common/shadowLbl.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/ImageCropper.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
Size screenSize() { return Screen::main().bounds().size; }

// A custom 60 × 44 bar button in the theme colour.
std::shared_ptr<Button> rightBarButton(ViewController& screen, const std::string& title) {
    // The caller attaches the action to the returned button. The grey title is for the disabled
    // state, which step two uses while it has no picture.
    auto button = Button::withType(Button::Type::custom);
    button->setFrame({0, 0, 60, 44});
    button->setTitle(title);
    button->setTitleColor(CustomUI::hexStringToColor("#2dc80e"));
    button->setTitleColor(CustomUI::hexStringToColor("#cccccc"), ControlState::disabled);
    screen.navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(button));
    return button;
}
}  // namespace

// Step one ------------------------------------------------------------------------------------

void addTongyanquyuViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    if (auto navigation = navigationController()) navigation->navigationBar()->barTintColor = Color::white();
    onTap(*rightBarButton(*this, "下一步"), &addTongyanquyuViewController::nexttap);
    SetUI();
}

void addTongyanquyuViewController::SetUI() {
    // The text view is a child of this image, so the image has to accept touches for them to reach
    // the text view.
    auto background = addImage(*view(), {.frame = view()->bounds(), .image = "children_dynamic_addbackground",
                                         .touchable = true});
    textView_ = std::make_shared<TextView>(Rect{15, 100, screenSize().width - 30, 150});
    textView_->setBackgroundColor(Color::white());
    textView_->layer().cornerRadius = 6;
    textView_->setTag(kTextViewTag);
    textView_->setAccessibilityLabel("sayingText");
    textView_->font = Font::systemFont(17);
    textView_->textContainerInset = {8, 5, 8, 0};
    // The delegate calls drive the placeholder; without them it would stay over the typed text.
    textView_->setDelegate(std::static_pointer_cast<TextViewDelegate>(self()));
    background->addSubview(textView_);
    zhanweilabel_ = addLabel(*textView_, {.frame = {10, 10, 250, 16}, .text = kPlaceholder, .color = "#666666"});
}

// The placeholder is a label inside the text view, taken out when editing begins on empty text and
// put back by shouldEndEditing() if the text is still empty. Returning true lets editing go ahead.
bool addTongyanquyuViewController::shouldBeginEditing(TextView& textView) {
    if (textView.text().empty()) zhanweilabel_->removeFromSuperview();
    return true;
}

bool addTongyanquyuViewController::shouldEndEditing(TextView& textView) {
    if (textView.text().empty()) textView.addSubview(zhanweilabel_);
    return true;
}

// A touch outside the text view closes the keyboard, since there is no other control here for it.
void addTongyanquyuViewController::touchesBegan(const TouchSet&, const Event*) { textView_->resignFirstResponder(); }

void addTongyanquyuViewController::nexttap() {
    // Empty text is passed on as well. Each tap makes a new step two, so going back and forward
    // again draws a fresh set of pictures and drops any zoom.
    pushWithBareBackButton(*this, std::make_shared<addtongyanquyunestViewController>(services(), textView_->text()));
}

// Step two ------------------------------------------------------------------------------------

addtongyanquyunestViewController::addtongyanquyunestViewController(AppServicesPtr services, std::string contentStr)
    : PicturePostScreen(std::move(services)), contentStr_(std::move(contentStr)) {}

// The order matters: initView() needs window_ for its frames, publish_ to enable it and
// originalImage_ to show, and the last comes from the drawn pictures. The label and the controls
// are added after it so that they lie above the picture and the veil.
void addtongyanquyunestViewController::viewDidLoad() {
    PicturePostScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    publish_ = rightBarButton(*this, "发布");
    onTap(*publish_, &addtongyanquyunestViewController::publishtap);
    const double width = view()->bounds().width();
    // A square as wide as the view, 100 points down: on a 320-point screen it is {0, 100, 320,
    // 320}, and the picture may grow to 960 points wide.
    window_ = {.cropFrame = {0, 100, width, width}, .limitRatio = 3, .screenWidth = screenSize().width};
    // The gestures stay on the view for the screen's life; each picture only changes what they move.
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    pinch->addTarget(bind(&addtongyanquyunestViewController::pinchView));
    view()->addGestureRecognizer(pinch);
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget(bind(&addtongyanquyunestViewController::panView));
    view()->addGestureRecognizer(pan);
    drawBuiltInPictures();
    // front() needs at least one picture, which holds as long as kBuiltInPictures is above zero.
    originalImage_ = imageArray_.front();
    initView();
    contentLbl_ = std::make_shared<shadowLbl>(Rect{30, kLabelTop, 260, 240});
    contentLbl_->setBackgroundColor(Color::clear());
    contentLbl_->setTextColor(Color::black());
    contentLbl_->setTextAlignment(TextAlignment::center);
    contentLbl_->setNumberOfLines(0);
    contentLbl_->setFont(Font::systemFont(21));
    contentLbl_->setText(contentStr_);
    // moveLabelTop() puts the label in front of the cover flow, so it must let touches through or
    // it would block taps on the pages under it.
    contentLbl_->setUserInteractionEnabled(false);
    view()->addSubview(contentLbl_);
    initControlBtn();
}

// Twenty distinct pictures of the hundred, "13.jpg" to "112.jpg", drawn afresh for each composer.
void addtongyanquyunestViewController::drawBuiltInPictures() {
    // Holds the offsets not yet drawn. Erasing each one after use rules out repeats without
    // redrawing: if index 0 comes up twice in a row at the start, it gives 13 and then 14.
    std::vector<int> left(100);
    for (int i = 0; i < 100; ++i) left[std::size_t(i)] = i;
    std::random_device device;
    std::mt19937 random(device());
    for (int i = 0; i < kBuiltInPictures; ++i) {
        const auto index = std::size_t(std::uint32_t(random()) % left.size());
        const int number = left[index] + kFirstPictureNumber;
        left.erase(left.begin() + std::ptrdiff_t(index));
        // numbers_ and imageArray_ grow together, so the same index names a picture's number and
        // its image.
        numbers_.push_back(number);
        imageArray_.push_back(Image::named(std::to_string(number) + ".jpg"));
    }
}

// Builds the image view, the veil and the window's border for originalImage_. It adds to what is
// there, so a second picture must come through showPicture(), which clears the first; otherwise
// the old views would stay and overlayView_ would keep growing.
void addtongyanquyunestViewController::initView() {
    const Size screen = screenSize();
    showImgView_ = std::make_shared<ImageView>(Rect{0, 74, 320, screen.height - 64 - 80});
    showImgView_->setMultipleTouchEnabled(true);
    showImgView_->setUserInteractionEnabled(true);
    showImgView_->setImage(originalImage_);
    oldFrame_ = picturewindow::fittedFrame(window_, originalImage_.size());
    largeFrame_ = picturewindow::largestFrame(window_, originalImage_.size());
    // Set to the final frame at once, although the view only gets there through the animation
    // below, so a publish during those 0.3 seconds already cuts the right square.
    latestFrame_ = oldFrame_;
    // Index 0 is the very back. A picture chosen later therefore still lands beneath the label,
    // the controls and an open cover flow.
    view()->insertSubviewAt(showImgView_, 0);
    View::animate(0.3, [view = showImgView_, frame = oldFrame_] { view->setFrame(frame); });
    // The veil darkens everything but the window.
    const Rect all = view()->bounds();
    const Rect& crop = window_.cropFrame;
    // Top, bottom, left and right of the window, without overlap, so no strip is darkened twice.
    // In a 320 × 568 view with the window {0, 100, 320, 320}, the bottom piece is {0, 420, 320,
    // 148} and the side pieces have no width.
    const Rect pieces[] = {{0, 0, all.width(), crop.minY()},
                           {0, crop.maxY(), all.width(), all.maxY() - crop.maxY()},
                           {0, crop.minY(), crop.minX(), crop.height()},
                           {crop.maxX(), crop.minY(), all.maxX() - crop.maxX(), crop.height()}};
    // The picture holds index 0, so the four pieces take 1 to 4 and the border goes in at 5, above
    // them all.
    std::size_t at = 1;
    for (const Rect& piece : pieces) {
        auto veil = std::make_shared<View>(piece);
        veil->setBackgroundColor(Color{0, 0, 0, 0.5});
        veil->setUserInteractionEnabled(false);
        view()->insertSubviewAt(veil, at++);
        overlayView_.push_back(veil);
    }
    ratioView_ = std::make_shared<View>(crop);
    ratioView_->layer().borderColor = Color{1, 1, 0, 1};
    ratioView_->layer().borderWidth = 1;
    ratioView_->setUserInteractionEnabled(false);
    view()->insertSubviewAt(ratioView_, at);
    if (publish_) publish_->setEnabled(!originalImage_.isEmpty());
}

// Leaves the screen without a picture. The gesture handlers test showImgView_ and getSubImage()
// tests originalImage_, so both must be emptied here for the screen to stay idle until the next
// initView().
void addtongyanquyunestViewController::clearPicture() {
    originalImage_ = Image();
    if (showImgView_) showImgView_->removeFromSuperview();
    for (auto& veil : overlayView_) veil->removeFromSuperview();
    if (ratioView_) ratioView_->removeFromSuperview();
    showImgView_.reset();
    overlayView_.clear();
    ratioView_.reset();
    publish_->setEnabled(false);  // nothing to publish until a picture is in the window
}

// The picture is taken by value because clearPicture() empties originalImage_ first; a reference
// to that member would be blank by the time it was stored.
void addtongyanquyunestViewController::showPicture(Image picture) {
    clearPicture();
    originalImage_ = std::move(picture);
    initView();
}

void addtongyanquyunestViewController::initControlBtn() {
    const Size screen = screenSize();
    auto bar = std::make_shared<View>(Rect{0, screen.height - 60, screen.width, 60});
    bar->setBackgroundColor(Color::white());
    bar->setTag(701);
    view()->addSubview(bar);
    struct Control {
        double x;
        const char* image;
        const char* caption;
        int tag;
        void (addtongyanquyunestViewController::*action)();
    };
    // The member pointers let one loop build both buttons. Each caption gets its button's tag plus
    // 2, giving 704 and 705, so a third button needs tags that avoid these.
    const Control controls[] = {{20, "children_dynamic_picture", "换图", 702, &addtongyanquyunestViewController::huantuBtnClick},
                                {100, "children_dynamic_album", "相册", 703, &addtongyanquyunestViewController::xiangceBtnClick}};
    for (const auto& control : controls) {
        // Buttons and captions go on the view itself, after the bar, so they lie over it and their
        // frames are in the view's coordinates.
        auto button = ::addButton(*view(), {.frame = {control.x, screen.height - 50, 30, 30},
                                            .backgroundImage = control.image, .cornerRadius = 6, .tag = control.tag});
        button->setClipsToBounds(true);
        onTap(*button, control.action);
        addLabel(*view(), {.frame = {control.x, button->frame().maxY() + 1, 30, 15}, .text = control.caption,
                           .fontSize = 13, .color = "#666666", .alignment = TextAlignment::center,
                           .tag = control.tag + 2});
    }
}

void addtongyanquyunestViewController::moveLabelTop(double top) {
    Rect frame = contentLbl_->frame();
    contentLbl_->setFrame({frame.minX(), top, frame.width(), frame.height()});
    view()->bringSubviewToFront(contentLbl_);
}

void addtongyanquyunestViewController::huantuBtnClick() {
    // panView() checks this flag and ignores drags, so that paging through the cover flow does not
    // also move the picture behind it.
    flowViewExist_ = true;
    if (!flowView_) {
        const Size screen = screenSize();
        // The flow ends 60 points above the screen's bottom, where the control bar begins: on a
        // 568-point screen it runs from 64 to 508, so the two buttons stay reachable.
        flowView_ = std::make_shared<PagedFlowView>(Rect{0, 64, screen.width, screen.height - 60 - 64});
        flowView_->setBackgroundColor(Color::clear());
        flowView_->setAccessibilityLabel("coverFlow");
        flowView_->minimumPageAlpha = 0.6;
        flowView_->minimumPageScale = 0.9;
        flowView_->dataSource = std::static_pointer_cast<PagedFlowViewDataSource>(self());
        flowView_->delegate = std::static_pointer_cast<PagedFlowViewDelegate>(self());
        view()->addSubview(flowView_);
        // Asks the data source for its pages, so it has to come after dataSource is set. Later
        // openings reuse the view and its pages, as the drawn pictures do not change.
        flowView_->reloadData();
    }
    // Puts the view back after didTapPage() has taken it off the screen.
    view()->addSubview(flowView_);
    moveLabelTop(kLabelTopOverFlow);
}

std::size_t addtongyanquyunestViewController::numberOfPagesInFlowView(PagedFlowView&) { return imageArray_.size(); }

Size addtongyanquyunestViewController::sizeForPageInFlowView(PagedFlowView&) {
    // On a 568-point screen a page is 424 high in a flow of 444, which leaves a margin of 20.
    return {260, screenSize().height - 64 - 80};
}

std::shared_ptr<View> addtongyanquyunestViewController::cellForPageAtIndex(PagedFlowView&, std::size_t index) {
    // at() throws on an index beyond the drawn pictures, so the flow must stay within
    // numberOfPagesInFlowView().
    auto page = std::make_shared<ImageView>(imageArray_.at(index));
    page->layer().cornerRadius = 6;
    page->setClipsToBounds(true);
    page->setContentMode(ContentMode::scaleAspectFill);
    return page;
}

void addtongyanquyunestViewController::didReloadPage(PagedFlowView&, View& page, std::size_t index) {
    // Pages arrive as plain views. Those made by cellForPageAtIndex() are image views; a page of
    // another type or an index out of range is left as it is.
    if (auto picture = dynamic_cast<ImageView*>(&page); picture && index < imageArray_.size())
        picture->setImage(imageArray_[index]);
}

void addtongyanquyunestViewController::didTapPage(PagedFlowView&, std::size_t index) {
    if (index >= imageArray_.size()) return;
    // Passes a copy of the image, so the list stays whole and the same picture can be chosen again
    // later.
    showPicture(imageArray_[index]);
    flowViewExist_ = false;
    flowView_->removeFromSuperview();
    moveLabelTop(kLabelTop);
}

void addtongyanquyunestViewController::xiangceBtnClick() {
    // Both callbacks hold the composer weakly: it may be closed while the chooser or the cropper
    // is open, and then a late answer does nothing.
    community::choosePhoto(*this, "从相册中选取", [weak = weakSelf()](const community::ChosenPhoto& photo) {
        auto self = weak.lock();
        if (!self) return;
        // The old picture goes as soon as a photo is chosen, before the cropper opens, which also
        // disables publishing until a crop succeeds.
        self->clearPicture();
        self->moveLabelTop(kLabelTop);
        // The cropped square becomes the window's picture; a cancelled crop leaves none.
        auto cropper = std::make_shared<ImageCropperViewController>(
            photo.original, [weak](const ImageCropperViewController::Result& result) {
                if (auto self = weak.lock(); self && !result.cancelled && !result.image.isEmpty())
                    self->showPicture(result.image);
            });
        self->presentViewController(cropper, true);
    });
}

// Works from latestFrame_, the last settled frame, so a gesture still under way does not affect
// the cut. The test for an empty picture also keeps subImageRect() from dividing by a zero width.
Image addtongyanquyunestViewController::getSubImage() const {
    if (originalImage_.isEmpty()) return {};
    return originalImage_.cropped(picturewindow::subImageRect(latestFrame_, window_.cropFrame, originalImage_.size()));
}

void addtongyanquyunestViewController::publishtap() {
    const Image square = getSubImage();
    if (square.isEmpty()) return;
    // Copied now because the lambda runs later, once the upload has its addresses; it holds this
    // string and not the screen.
    const std::string content = contentLbl_->text();
    // One picture goes in and the lambda takes urls.front(), so it relies on being called with at
    // least one address.
    publishWithPictures({square.jpegData(kJpegQuality)}, "asdf.jpg", [content](const std::vector<std::string>& urls) {
        return backend::BackendCall{
            .action = "addQiuShi",
            .parameters = {{"hfb", backend::makeHfb({{"content", content}, {"file", urls.front()}, {"area", std::string(kArea)}})}}};
    });
}

void addtongyanquyunestViewController::published() {
    // Going to the root skips step one as well, so the user does not land on the text that was
    // just published.
    if (auto navigation = navigationController()) navigation->popToRootViewController(true);
}

// The picture follows the fingers without limits while the pinch lasts and is corrected only at
// the end. A 320 × 240 frame at scale 1.5 becomes 480 × 360 about the same centre; one released at
// 160 wide returns to 320.
void addtongyanquyunestViewController::pinchView(GestureRecognizer& recognizer) {
    auto& pinch = static_cast<PinchGestureRecognizer&>(recognizer);
    if (!showImgView_) return;
    using State = GestureRecognizer::State;
    if (pinch.state() == State::began) pinchStartFrame_ = showImgView_->frame();
    if (pinch.state() == State::began || pinch.state() == State::changed) {
        // The recognizer's scale counts from the gesture's start.
        const Rect& f = pinchStartFrame_;
        const double w = f.width() * pinch.scale, h = f.height() * pinch.scale;
        showImgView_->setFrame({f.midX() - w / 2, f.midY() - h / 2, w, h});
    } else if (pinch.state() == State::ended) {
        // Size first, then position: settle() can only tell which edges leave a gap once the final
        // size is known.
        settle(picturewindow::handleScaleOverflow(showImgView_->frame(), oldFrame_, largeFrame_));
    }
}

void addtongyanquyunestViewController::panView(GestureRecognizer& recognizer) {
    auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
    if (flowViewExist_ || !showImgView_) return;
    using State = GestureRecognizer::State;
    if (pan.state() == State::began || pan.state() == State::changed) {
        const Point moved = pan.translationInView(showImgView_->superviewPointer());
        // Computed afresh from the current frame at each move, so the drag grows heavier as the
        // picture's centre leaves the window's.
        const Point factor = picturewindow::panFactor(showImgView_->frame(), window_.cropFrame);
        const Point centre = showImgView_->center();
        showImgView_->setCenter({centre.x + moved.x * factor.x, centre.y + moved.y * factor.y});
        // Resetting the translation makes the next call report only the new movement. Without it
        // the whole distance since the start would be added to the centre again each time.
        pan.setTranslation({0, 0}, showImgView_->superviewPointer());
    } else if (pan.state() == State::ended) {
        // A pan does not change the size, so only the borders need correcting.
        settle(showImgView_->frame());
    }
}

// Both gestures end here, and apart from initView() this is the only place that sets latestFrame_.
void addtongyanquyunestViewController::settle(Rect frame) {
    // Zooming scales both sides alike, so the view's present shape answers this even when the
    // frame passed in has another size.
    const bool widerThanHigh = showImgView_->frame().width() > showImgView_->frame().height();
    frame = picturewindow::handleBorderOverflow(frame, window_.cropFrame, widerThanHigh);
    // The animation holds the image view itself, so replacing the picture meanwhile neither breaks
    // it nor moves the new view.
    View::animate(0.3, [view = showImgView_, frame] { view->setFrame(frame); });
    latestFrame_ = frame;
}
