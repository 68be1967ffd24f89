/*
 * Fills an editing form from the values its opener sets and sends the edited text to the backend.
 * The texts and the picture are read once, in viewDidLoad, so they must be set before the view
 * loads; type, schoolid and classid are read when publishing. publishNewInfo turns the button off
 * and starts the request, and published or failed ends it. Success posts the notification and pops
 * the screen, while a refusal or failure turns the button on again.
 */
#include "App/School/Plan/kechengbiaoViewController.h"

#include <algorithm>

#include "App/Backend/Hfb.h"
#include "App/Kit/ViewSpecs.h"
#include "App/School/Plan/xinjiaoxuejihuaViewController.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {
constexpr const char* kPublishFailed = "发布失败";
}

void kechengbiaoViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#f4f4f4"));
    const double width = Screen::main().bounds().size.width;
    backImage_ = addImage(*view(), {.frame = {0, 64, width, 110}, .image = "", .clips = true});
    // The opener hands over a finished Image rather than a picture name, so it is set after the
    // view is built.
    backImage_->setImage(backimage);
    EWeekdayLbl_ = addLabel(*view(), {.frame = {20, 76, 240, 28}, .text = Etext, .fontName = "Helvetica-Bold",
                                      .fontSize = 22, .color = "#ffffff"});
    CWeekdayLbl_ = addLabel(*view(), {.frame = {20, 106, 240, 24}, .text = Ctext, .fontSize = 16, .color = "#ffffff"});
    contentTV_ = std::make_shared<TextView>(Rect{10, 184, width - 20, 220});
    contentTV_->setAccessibilityLabel("content");
    contentTV_->font = Font::systemFont(15);
    contentTV_->setBackgroundColor(Color::white());
    contentTV_->layer().cornerRadius = 5;
    // An entry without text leaves conLbl unset and the editor starts blank.
    if (conLbl) contentTV_->setText(*conLbl);
    view()->addSubview(contentTV_);

    styleThemeTitleBar(*this);
    setTitle("发布计划");
    publish_ = BarButtonItem::withTitle("发布", bind(&kechengbiaoViewController::publishNewInfo));
    publish_->tintColor = CustomUI::hexStringToColor(kThemeGreen);
    navigationItem().setRightBarButtonItem(publish_);
    // A touch beside the text puts the keyboard away.
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Touches still reach the text view and the other controls under the recognizer.
    tap->cancelsTouchesInView = false;
    // The view owns the recognizer and so this closure; a strong pointer back to the view would
    // keep both alive forever.
    tap->addTarget([weak = std::weak_ptr<View>(view())](GestureRecognizer&) {
        if (auto v = weak.lock()) v->endEditing(true);
    });
    view()->addGestureRecognizer(tap);
}

// The keyboard is up as soon as the editor shows.
void kechengbiaoViewController::viewDidAppear(bool animated) {
    AppScreen::viewDidAppear(animated);
    contentTV_->becomeFirstResponder();
}

// False as well before viewDidLoad has made the button.
bool kechengbiaoViewController::isPublishEnabled() const { return publish_ && publish_->enabled; }

void kechengbiaoViewController::publishNewInfo() {
    std::string text = contentTV_->text();
    if (text.empty()) return;
    if (text.find('\t') != std::string::npos) {
        // Drops every tab, not just the leading one that cardText adds for display:
        // "\tSing\tDance" is sent as "SingDance". The editor then shows the same text that is
        // sent.
        text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
        contentTV_->setText(text);
    }
    // One request at a time: a second tap while it runs would publish the entry twice.
    publish_->enabled = false;
    backend::BackendCall call{
        .action = "addJiHuaInfo",
        .parameters = {{"hfb", backend::makeHfb({{"info", text}, {"type", type}, {"class_id", classid},
                                                  {"school_id", schoolid}})}},
        .failure = backend::FailureForm::toast,
        .failureText = kPublishFailed,
        .showHud = false};
    // The call itself names the toast for this case, so failed only has to free the button.
    call.onFailure = bind(&kechengbiaoViewController::failed);
    // This path shows its toast by hand, and the weak pointer lets the answer arrive after the
    // screen is gone.
    call.onNonObject = [weak = weakSelf()] {
        if (auto self = weak.lock()) {
            showLogoToastBar(kPublishFailed);
            self->failed();
        }
    };
    request(std::move(call), &kechengbiaoViewController::published);
}

void kechengbiaoViewController::published(const backend::BackendAnswer& answer) {
    if (answer.msg != "Success") {
        // A refused entry is not published: the text stays for another try.
        showLogoToastBar(kPublishFailed);
        failed();
        return;
    }
    // Posted before the pop, so the plan hears of the new entry while this editor still exists.
    NotificationCenter::defaultCenter().post(kPlanPublishedNotification,
                                             std::make_shared<std::string>(kPlanPublishedObject));
    back();
}

// Every path that ends without publishing must come here, or the button stays off.
void kechengbiaoViewController::failed() { publish_->enabled = true; }

void kechengbiaoViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
