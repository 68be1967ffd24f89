#pragma once

#include <memory>
#include <optional>

#include "App/Kit/ModelCell.h"
#include "App/Kit/Paging.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableView.h"

// A screen that is one backend list: a table below the navigation bar filled from one
// action's answers, paged by the backend's convention (Paging.h) when `Traits::kPaged`, with
// a pull-to-refresh header for the first page and a load-more footer for the next ones.
// Lists that differ only in data are one `Traits` each, deriving from BackendListTraits and
// stating what differs from its defaults:
//
//     struct Traits : BackendListTraits {
//         static constexpr const char* kClassName;     // the screen's class name
//         static constexpr const char* kAction;        // the backend action
//         using Cell = ...;                            // a ModelCell<Model>
//         static Model parseRow(const platform::Json& element);
//         static platform::Json ownKeys();             // the first page's own keys
//         // Optional:
//         static void setUp(platform::ViewController&, platform::TableView&);  // title, colours
//         static std::optional<platform::Json> nextPageKeys();  // nothing: the next page is not sent
//         static void afterFirstPage(const std::vector<Model>& rows);
//         static void didSelect(platform::TableView&, const platform::IndexPath&, const Model&);
//     };
struct BackendListTraits {
    static constexpr bool kPaged = true;             // `cup`, trailer, header and footer
    static constexpr bool kHudOnFirstPage = false;   // the HUD over the view until the first page
    static constexpr bool kHudGoesOnAnyAnswer = false;  // also on one that is not an object
    static constexpr backend::FailureForm kFailure = backend::FailureForm::endRefresh;  // a failed transfer
    static void setUp(platform::ViewController&, platform::TableView&) {}
};

template <class Traits>
class BackendListScreen : public AppScreen<BackendListScreen<Traits>>,
                          public ModelListSource<typename Traits::Cell> {
    using Base = AppScreen<BackendListScreen<Traits>>;

public:
    static constexpr const char* kClassName = Traits::kClassName;
    using Cell = typename Traits::Cell;
    using Model = typename Cell::Model;
    using Base::Base;

    void viewDidLoad() override {
        Base::viewDidLoad();
        auto self = this->self();
        this->automaticallyAdjustsScrollViewInsets = false;
        const platform::Rect screen = platform::Screen::main().bounds();
        table_ = std::make_shared<platform::TableView>(
            platform::Rect{0, 64, screen.size.width, screen.size.height - 64}, platform::TableView::Style::plain);
        table_->separatorStyle = platform::TableView::SeparatorStyle::none;
        this->registerCells(*table_);
        table_->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self);
        table_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
        Traits::setUp(*this, *table_);
        this->view()->addSubview(table_);
        if constexpr (Traits::kPaged) {
            header_ = platform::RefreshHeader::attach(table_, this->bind(&BackendListScreen::loadFirstPage));
            footer_ = platform::LoadMoreFooter::attach(table_, this->bind(&BackendListScreen::loadNextPage));
            header_->beginRefreshing();
        } else {
            loadFirstPage();
        }
    }

    std::shared_ptr<platform::TableView> tableView() const { return table_; }
    const std::vector<Model>& rows() const { return paged_.rows(); }
    bool isMore() const { return paged_.isMore(); }
    std::shared_ptr<platform::RefreshHeader> refreshHeader() const { return header_; }
    std::shared_ptr<platform::LoadMoreFooter> loadMoreFooter() const { return footer_; }

    void loadFirstPage() {
        backend::BackendCall call{.action = Traits::kAction,
                                  .parameters = Traits::kPaged ? paged_.firstPageRequest(firstPageKeys())
                                                               : firstPageKeys(),
                                  .failure = Traits::kFailure,
                                  .showHud = Traits::kHudOnFirstPage};
        call.onAnswer = this->bind(&BackendListScreen::showFirstPage);
        if constexpr (Traits::kHudGoesOnAnyAnswer) call.onNonObject = this->bind(&ViewControllerHUD::hideHud);
        this->send(std::move(call), endRefreshing(header_));
    }

    void loadNextPage() {
        std::optional<platform::Json> overrides = platform::Json::object();
        if constexpr (requires { Traits::nextPageKeys(); }) overrides = Traits::nextPageKeys();
        const auto request = overrides ? paged_.nextPageRequest(*overrides) : std::nullopt;
        if (!request) {
            if (footer_) footer_->endRefreshing();
            return;
        }
        backend::BackendCall call{.action = Traits::kAction, .parameters = *request, .failure = Traits::kFailure,
                                  .showHud = false};
        call.onAnswer = this->bind(&BackendListScreen::showNextPage);
        this->send(std::move(call), endRefreshing(footer_));
    }

    const std::vector<Model>& listModels() const override { return paged_.rows(); }
    void didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override {
        const Model* model = this->modelAt(indexPath);
        if constexpr (requires { Traits::didSelect(table, indexPath, *model); }) {
            if (model) Traits::didSelect(table, indexPath, *model);
        }
        table.deselectRow(indexPath, true);
    }

protected:
    // The first page's own keys: the traits' keys, unless the screen adds some it holds.
    virtual platform::Json firstPageKeys() const { return Traits::ownKeys(); }
    // After every first page, before the table reloads (a screen that keeps state per row).
    virtual void firstPageShown() {}
    // Takes the row at `index` out of the list and its table (a list's delete).
    void removeRow(std::size_t index, platform::TableView::RowAnimation animation) {
        auto& rows = paged_.rows();
        if (index >= rows.size()) return;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
        table_->deleteRows({{0, index}}, animation);
    }

private:
    template <class RefreshView>
    static std::function<void()> endRefreshing(const std::shared_ptr<RefreshView>& view) {
        if (!view) return {};
        return bindWeakly(std::weak_ptr<RefreshView>(view), &RefreshView::endRefreshing);
    }

    void showFirstPage(const backend::BackendAnswer& answer) {
        paged_.takeFirstPage(paging::parsePage<Model>(answer.result, &Traits::parseRow));
        if constexpr (requires { Traits::afterFirstPage(paged_.rows()); }) Traits::afterFirstPage(paged_.rows());
        firstPageShown();
        this->hideHud();
        reload();
        if (header_) header_->endRefreshing();
    }

    void showNextPage(const backend::BackendAnswer& answer) {
        paged_.takeNextPage(paging::parsePage<Model>(answer.result, &Traits::parseRow));
        reload();
        if (footer_) footer_->endRefreshing();
    }

    void reload() { table_->reloadData(); }

    std::shared_ptr<platform::TableView> table_;
    paging::PagedRows<Model> paged_;
    std::shared_ptr<platform::RefreshHeader> header_;
    std::shared_ptr<platform::LoadMoreFooter> footer_;
};
