/*
 * Carries a birthday gift from the choice to the backend and shows a received one. Tapping a gift
 * copies its picture and name, with the child's id, into a new sender screen, which offers a
 * ready-made text and posts it with the gift. Only the answer "Success" leads back to the detail
 * screen; after a refusal the sender stays with its text. The screens read their public fields in
 * viewDidLoad, so whoever opens one has to fill them before pushing it.
 */
#include "App/School/Birthdays/Gifts.h"

#include "App/Backend/Hfb.h"
#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenParts.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TextInput.h"

using namespace platform;

namespace {

constexpr const char* kGiftCell = "Cell";
constexpr const char* kSendFailed = "发送失败";

// "liwuCell": the gift's picture (tag 1) over its name (tag 2).
class liwuCell : public CollectionViewCell {
public:
    explicit liwuCell(std::string id) : CollectionViewCell(std::move(id)) {
        // The picture ends at y 64, where the name begins, and the name ends at 86, inside the 90
        // points of the grid's item height.
        picture = addImage(*contentView(), {.frame = {5, 0, 60, 60}, .contentMode = ContentMode::scaleAspectFit, .tag = 1});
        name = addLabel(*contentView(), {.frame = {0, 64, 70, 22}, .fontSize = 12, .color = "#666666",
                                         .alignment = TextAlignment::center, .tag = 2});
    }
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<Label> name;
};

// A touch beside the text view puts the keyboard away.
void endEditingOnTap(View& view) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The tap still reaches the view under the finger, so controls keep working while the keyboard
    // is put away.
    tap->cancelsTouchesInView = false;
    // The view holds the recognizer and the recognizer holds this closure; a strong pointer to the
    // view would close the circle and keep all three alive.
    tap->addTarget([weak = std::weak_ptr<View>(view.sharedView())](GestureRecognizer&) {
        if (auto v = weak.lock()) v->endEditing(true);
    });
    view.addGestureRecognizer(tap);
}

std::shared_ptr<TextView> addTextView(View& parent, const Rect& frame, const std::string& text) {
    auto textView = std::make_shared<TextView>(frame);
    textView->font = Font::systemFont(15);
    textView->setBackgroundColor(Color::white());
    textView->layer().cornerRadius = 5;
    textView->layer().borderWidth = 1;
    textView->layer().borderColor = CustomUI::hexStringToColor("#e6e6e6");
    textView->setText(text);
    parent.addSubview(textView);
    return textView;
}

}  // namespace

// ---- The choice ----

void xuanquliwuViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    // The grid's frame already starts below the bar at y 64, so an automatic inset would move its
    // content down a second time.
    automaticallyAdjustsScrollViewInsets = false;
    styleThemeTitleBar(*this);
    setTitle("选择礼物");
    const Rect screen = Screen::main().bounds();
    gifts_ = addGrid(*view(),
                     {.frame = {0, 64, screen.size.width, screen.size.height - 64},
                      .layout = {.itemSize = {70, 90}, .minimumLineSpacing = 10, .sectionInset = {10, 20, 10, 20}},
                      .cells = {gridCell<liwuCell>(kGiftCell)},
                      .background = "#ffffff",
                      .bouncesVertically = false},
                     self());
}

CollectionViewCellPtr xuanquliwuViewController::cellForItemAtIndexPath(platform::CollectionView& grid,
                                                                      const IndexPath& indexPath) {
    // The cast relies on kGiftCell being registered for liwuCell in viewDidLoad; the two have to
    // be changed together.
    auto cell = std::static_pointer_cast<liwuCell>(grid.dequeueReusableCell(kGiftCell, indexPath));
    const auto& gift = kGifts.at(indexPath.row);
    cell->picture->setImage(Image::named(gift.picture));
    cell->name->setText(gift.name);
    return cell;
}

// Fills the sender before the push, because its viewDidLoad builds the picture, the label and the
// suggested text from these fields.
void xuanquliwuViewController::didSelectItemAtIndexPath(platform::CollectionView&, const IndexPath& indexPath) {
    const auto& gift = kGifts.at(indexPath.row);
    auto sender = std::make_shared<fasongliwuViewController>(services());
    sender->sut_ID = str;
    sender->picUrl = gift.picture;
    sender->miaoshuStr = gift.name;
    if (auto nav = navigationController()) nav->pushViewController(sender, true);
}

// ---- The sender ----

void fasongliwuViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#fff4e6"));
    styleThemeTitleBar(*this);
    setTitle("送礼物");
    auto send = BarButtonItem::withTitle("发送", bind(&fasongliwuViewController::fasongBtnClick));
    navigationItem().setRightBarButtonItem(send);
    const double width = Screen::main().bounds().size.width;
    liwuIV_ = addImage(*view(), {.frame = {width / 2 - 60, 84, 120, 120}, .image = picUrl,
                                 .contentMode = ContentMode::scaleAspectFit});
    miaoshuLbl_ = addLabel(*view(), {.frame = {0, 210, width, 26}, .text = miaoshuStr, .fontSize = 17,
                                     .color = "#f04e4e", .alignment = TextAlignment::center});
    // Only a suggestion the user may edit. For the gift 小红帽 it reads "送给你小红帽,生日快乐呀！".
    text_ = addTextView(*view(), {15, 248, width - 30, 120}, "送给你" + miaoshuStr + ",生日快乐呀！");
    endEditingOnTap(*view());
}

// Sends the text as it stands in the text view at this moment; sent() handles the answer. The HUD
// is put up by hand over the navigation view, so the request is told not to show its own.
void fasongliwuViewController::fasongBtnClick() {
    // The HUD covers the whole navigation view, so a blessing cannot be sent twice.
    auto nav = navigationController();
    showHudInView(nav ? nav->view() : view(), std::nullopt);
    // Without a stored name the blessing goes out with an empty nickname.
    const auto nickName = UserDefaults::standard()->stringForKey(userDefault::student_name).value_or("");
    request({.action = "updateBlessing",
             .parameters = {{"hfb", backend::makeHfb({{"nick_name", nickName}, {"student_id", sut_ID},
                                                      {"content", text_->text()}, {"img", picUrl}})}},
             .failure = backend::FailureForm::toast,
             .failureText = kSendFailed,
             .showHud = false},
            &fasongliwuViewController::sent);
}

void fasongliwuViewController::sent(const backend::BackendAnswer& answer) {
    // Comes before the check, so the HUD is gone whether the blessing was accepted or refused.
    hideHud();
    if (answer.msg != "Success") {
        // Not sent: the blessing stays for another try.
        showLogoToastBar(kSendFailed);
        return;
    }
    back();
}

void fasongliwuViewController::back() {
    auto nav = navigationController();
    // Index 1 exists only with two or more screens. With board, detail, choice and sender on the
    // stack, the pop goes to the detail and drops the choice along with the sender.
    if (!nav || nav->viewControllers().size() < 2) return;
    nav->popToViewController(nav->viewControllers()[1], true);
}

// ---- The viewer ----

void chakanliwuViewController::viewDidLoad() {
    AppScreen::viewDidLoad();
    view()->setBackgroundColor(CustomUI::hexStringToColor("#fff4e6"));
    styleThemeTitleBar(*this);
    setTitle("礼物");
    const double width = Screen::main().bounds().size.width;
    logo_ = addImage(*view(), {.frame = {20, 80, 40, 40}, .cornerRadius = 20, .clips = true});
    name_ = addLabel(*view(), {.frame = {70, 88, width - 90, 24}, .fontSize = 16});
    // The nickname is optional; without one the label stays blank.
    if (lastDic.nick_name) name_->setText(*lastDic.nick_name);
    gift_ = addImage(*view(), {.frame = {width / 2 - 60, 130, 120, 120}, .contentMode = ContentMode::scaleAspectFit});
    // `img` names a picture in the app, such as "5", and is not an address to load from.
    gift_->setImage(Image::named(lastDic.img));
    content_ = addTextView(*view(), {15, 262, width - 30, 120}, lastDic.content);
    content_->editable = false;
}
