/*
 * Builds a two-screen app whose views can be driven by script. The delegate's launch call puts a
 * navigation controller with the home screen into a window; the home screen's button pushes the
 * detail screen onto that same controller. The home screen also feeds its own table. The built-in
 * script finds views by tag number and by label text, so a changed tag or label has to be changed
 * in the script as well.
 */
#include "Showcase.h"

#include "Platform/Graphics/Font.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace platform::showcase {
namespace {

class DetailController : public ViewController {
public:
    void viewDidLoad() override {
        setTitle("第二页");
        view()->setBackgroundColor(Color::white());
        auto label = std::make_shared<Label>(Rect{20, 100, 280, 60});
        label->setText("这是第二个页面");
        label->setFont(Font::boldSystemFont(22));
        label->setTextAlignment(TextAlignment::center);
        label->setTag(detailLabelTag);
        view()->addSubview(label);
    }
};

class HomeController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    void viewDidLoad() override {
        setTitle("幼儿园");
        auto root = view();
        root->setBackgroundColor(Color::white());

        auto greeting = std::make_shared<Label>(Rect{20, 80, 280, 40});
        greeting->setText("你好，小朋友们！");
        greeting->setFont(Font::systemFont(20));
        greeting->setTextColor(Color::fromRGBHex(0x2a6ebb));
        greeting->setTag(greetingTag);
        root->addSubview(greeting);

        auto next = std::make_shared<Button>(Rect{20, 130, 280, 44}, Button::Type::system);
        next->setTitle("下一页");
        next->setTitleColor(Color::white());
        next->setBackgroundColor(Color::fromRGBHex(0x4cae4c));
        next->layer().cornerRadius = 6;
        next->setTag(nextButtonTag);
        next->setAccessibilityLabel("next");
        // The button belongs to this controller's own view tree, so a shared pointer held by its
        // action would form a cycle and keep the controller alive. The weak one is locked at each
        // tap, and a tap after the controller has gone does nothing.
        std::weak_ptr<HomeController> weak = std::static_pointer_cast<HomeController>(sharedController());
        next->addAction(ControlEvent::touchUpInside, [weak](Control&) {
            if (auto self = weak.lock())
                if (auto nav = self->navigationController()) nav->pushViewController(std::make_shared<DetailController>(), true);
        });
        root->addSubview(next);

        // The table starts at y 190, 16 points below the button's end at 130 + 44 = 174, and takes
        // the remaining height: a root 568 high gives it 378. The mask lets it follow later size
        // changes.
        Rect bounds = root->bounds();
        auto table = std::make_shared<TableView>(Rect{0, 190, bounds.width(), bounds.height() - 190}, TableView::Style::plain);
        table->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
        table->setTag(tableTag);
        table->dataSource = std::static_pointer_cast<HomeController>(sharedController());
        table->setDelegate(std::static_pointer_cast<HomeController>(sharedController()));
        root->addSubview(table);
    }

    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 30; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        // A reused cell still shows its former row, so both texts are set again below. A new cell
        // must carry the same "row" identifier, or it would not be found for reuse.
        auto cell = std::dynamic_pointer_cast<TableViewCell>(table.dequeueReusableCell("row"));
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::subtitle, "row");
        // Rows count from 0 but are shown from 1, so row 0 reads "第 1 行".
        cell->textLabel()->setText("第 " + std::to_string(indexPath.row + 1) + " 行");
        cell->detailTextLabel()->setText("Row " + std::to_string(indexPath.row + 1));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        table.deselectRow(indexPath, true);
    }
};

class Delegate : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const Json&) override {
        window_ = std::make_shared<Window>();
        window_->setRootViewController(NavigationController::withRoot(std::make_shared<HomeController>()));
        window_->makeKeyAndVisible();
        return true;
    }

private:
    // Keeps the window alive after didFinishLaunching returns.
    std::shared_ptr<Window> window_;
};

}  // namespace

std::shared_ptr<ApplicationDelegate> makeDelegate() { return std::make_shared<Delegate>(); }

// The raw text cannot use the tag constants, so their numbers are written out: 3 is tableTag, 2 is
// nextButtonTag. The wait for the detail label comes before the second screenshot because the push
// is animated.
std::string defaultScript() {
    return R"(# The showcase tour.
find text="你好，小朋友们！"
screenshot showcase-home.png
scroll tag=3 by=0,200
screenshot showcase-scrolled.png
tap tag=2
wait-text "这是第二个页面"
wait 0.5
screenshot showcase-second.png
dump showcase-tree.txt
)";
}

}  // namespace platform::showcase
