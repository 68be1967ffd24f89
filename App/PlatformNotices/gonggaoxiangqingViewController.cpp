/*
 * Builds the rows of the notice list and leaves a mark in the user defaults when the list goes
 * away. A row's geometry is worked out twice from the same notice: configure stacks the views
 * downwards, and height gives the room that stack needs. The two must agree on font sizes and
 * margins, so a change to one needs the matching change in the other.
 */
#include "App/PlatformNotices/gonggaoxiangqingViewController.h"

#include <algorithm>
#include <cmath>

#include "App/Kit/AppKeys.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
double textHeight(const std::string& text, double fontSize, double width) {
    // Caps one text's height: a text measuring 2500 points gets 2000.
    return std::min(2000.0, measureText(text, Font::systemFont(fontSize), width).height);
}
}  // namespace

PlatformNoticeCell::PlatformNoticeCell(Style style, std::string reuseIdentifier)
    : ModelCell(style, std::move(reuseIdentifier)) {
    auto content = contentView();
    title_ = addLabel(*content, {.fontSize = 21, .color = kThemeGreen, .alignment = TextAlignment::center, .lines = 0});
    text_ = addLabel(*content, {.fontSize = 16, .color = "#666666", .lines = 0});
    date_ = addLabel(*content, {.fontSize = 15, .color = kThemeGreen});
    separator_ = addLine(*content, {.color = "#e6e6e6"});
}

void PlatformNoticeCell::configure(const answers::PlatformNotice& notice) {
    const double titleHeight = textHeight(notice.title, 21, 300) + 10;
    title_->setText(notice.title);
    title_->setFrame({10, 5, 300, titleHeight});
    // The tab indents the first line and can push words onto a further one, so height measures the
    // text with it too.
    const std::string text = "\t" + notice.content;
    const double textTop = 5 + titleHeight;
    const double height = textHeight(text, 16, 300) + 10;
    text_->setText(text);
    text_->setFrame({10, textTop, 300, height});
    // A missing or short time shows what there is.
    const double dateTop = textTop + height;
    date_->setText(utf16Prefix(notice.thistime, 10));
    date_->setFrame({220, dateTop, 100, 20});
    separator_->setFrame({0, dateTop + 20 + 7, Screen::main().bounds().size.width, 3});
}

double PlatformNoticeCell::height(const answers::PlatformNotice& notice, double) {
    // The 45 is the rest of the stack: 5 above the title, 10 added to it, 20 for the date, 7 of
    // gap and 3 of separator. Measuring at 290, narrower than the 300 drawn, can wrap a title
    // sooner.
    const double title = std::trunc(textHeight(notice.title, 21, 290) + 45);
    const double text = textHeight("\t" + notice.content, 16, 300) + 10;
    return std::trunc(title + text);
}

void PlatformNoticeList::setUp(ViewController& screen, TableView&) {
    screen.view()->setBackgroundColor(Color::white());
    styleThemeTitleBar(screen);
    screen.setTitle("禾萌通知");
}

void gonggaoxiangqingViewController::viewWillDisappear(bool animated) {
    BackendListScreen::viewWillDisappear(animated);
    UserDefaults::standard()->setString("2", userDefault::islogin);
}
