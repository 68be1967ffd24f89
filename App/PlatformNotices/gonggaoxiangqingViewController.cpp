#include "App/PlatformNotices/gonggaoxiangqingViewController.h"

#include <algorithm>
#include <cmath>

#include "App/Backend/BackendRequest.h"
#include "App/UIHelpers/CustomUI.h"
#include "App/UIHelpers/ScreenCallSite.h"
#include "App/UIHelpers/ScreenParts.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Text.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
// The "%@" text of a field; empty when absent.
std::string field(const Json& notice, std::string_view key) { return describedField(notice, key, ""); }

double textHeight(const std::string& text, double fontSize, double width) {
    return std::min(2000.0, measureText(text, Font::systemFont(fontSize), width).height);
}

std::shared_ptr<Label> label(const Rect& frame, std::string text, double fontSize, const char* color) {
    return makeLabel(frame, std::move(text), fontSize, CustomUI::hexStringToColor(color));
}
}  // namespace

gonggaoxiangqingViewController::gonggaoxiangqingViewController() = default;
gonggaoxiangqingViewController::~gonggaoxiangqingViewController() = default;

double gonggaoxiangqingViewController::rowHeight(const Json& notice) {
    const double title = std::trunc(textHeight(field(notice, "title"), 21, 290) + 45);
    const double text = textHeight("\t" + field(notice, "content"), 16, 300) + 10;
    return std::trunc(title + text);
}

void gonggaoxiangqingViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<gonggaoxiangqingViewController>(sharedController());
    automaticallyAdjustsScrollViewInsets = false;
    view()->setBackgroundColor(Color::white());
    styleThemeTitleBar(*this);
    setTitle("禾萌通知");
    const Rect screen = Screen::main().bounds();
    table_ = std::make_shared<TableView>(Rect{0, 64, screen.size.width, screen.size.height - 64},
                                         TableView::Style::plain);
    table_->separatorStyle = TableView::SeparatorStyle::none;
    table_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view()->addSubview(table_);

    std::weak_ptr<gonggaoxiangqingViewController> weak = self;
    backend::BackendCall call;
    call.action = "getNotices";
    call.parameters = Json{{"typ", "2"}};
    call.failure = backend::FailureForm::nothing;  // the HUD stays until the user leaves
    call.onAnswer = [weak](const backend::BackendAnswer& answer) {
        auto s = weak.lock();
        if (!s) return;
        s->inforArr_.clear();
        if (answer.result.is_array()) {
            for (const auto& notice : answer.result)
                if (notice.is_object()) s->inforArr_.push_back(notice);
        }
        if (!s->inforArr_.empty()) s->table_->reloadData();
        s->hideHud();
    };
    showHudInView(view(), std::nullopt);
    call.showHud = false;
    backend::BackendRequest::send(std::make_shared<ScreenCallSite>(self, *this), std::move(call), client);
}

void gonggaoxiangqingViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    UserDefaults::standard()->setString("2", "islogin");
}

std::size_t gonggaoxiangqingViewController::numberOfRowsInSection(TableView&, std::size_t) { return inforArr_.size(); }

TableViewCellPtr gonggaoxiangqingViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::value1, "Cell");
    cell->contentView()->removeAllSubviews();
    const Json& notice = inforArr_[indexPath.row];
    auto content = cell->contentView();
    const std::string title = field(notice, "title");
    const double titleHeight = textHeight(title, 21, 300) + 10;
    auto titleLabel = label({10, 5, 300, titleHeight}, title, 21, kThemeGreen);
    titleLabel->setTextAlignment(TextAlignment::center);
    titleLabel->setNumberOfLines(0);
    content->addSubview(titleLabel);
    const std::string text = "\t" + field(notice, "content");
    const double textTop = 5 + titleHeight;
    const double height = textHeight(text, 16, 300) + 10;
    auto textLabel = label({10, textTop, 300, height}, text, 16, "#666666");
    textLabel->setNumberOfLines(0);
    content->addSubview(textLabel);
    // A missing or short time shows what there is.
    const double dateTop = textTop + height;
    content->addSubview(label({220, dateTop, 100, 20}, utf16Prefix(field(notice, "thistime"), 10), 15, kThemeGreen));
    auto separator = std::make_shared<View>(Rect{0, dateTop + 20 + 7, Screen::main().bounds().size.width, 3});
    separator->setBackgroundColor(CustomUI::hexStringToColor("#e6e6e6"));
    content->addSubview(separator);
    return cell;
}

double gonggaoxiangqingViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath.row < inforArr_.size() ? rowHeight(inforArr_[indexPath.row]) : 0;
}

void gonggaoxiangqingViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
}
