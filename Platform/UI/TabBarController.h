#pragma once

#include <memory>
#include <vector>

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& controller);
    virtual void didSelectViewController(TabBarController& tabs, ViewController& controller);
};

// The bar of tab buttons, one per controller, from their tab bar items.
class TabBar : public View {
public:
    static constexpr double height = 49;
    TabBar();
    std::string className() const override { return "TabBar"; }
    std::optional<Color> barTintColor;
    std::optional<Color> selectedImageTintColor;
    Image backgroundImage;
    bool translucent = true;
    // The button of each tab, in order.
    const std::vector<std::shared_ptr<View>>& itemViews() const { return items_; }
    void rebuild();
    void layoutSubviews() override;

private:
    friend class TabBarController;
    std::weak_ptr<TabBarController> tabs_;
    std::vector<std::shared_ptr<View>> items_;
};

// Controllers behind a bar of tabs. Selecting a tab lets the old one disappear and the new one
// appear; selecting the selected tab again pops its navigation controller to the root.
class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;
    std::string className() const override { return "TabBarController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // As a tap on the tab does: asks the delegate, selects, tells the delegate.
    void tapTab(std::size_t index);

    std::shared_ptr<TabBar> tabBar();
    bool isTabBarHidden() const;

    std::weak_ptr<TabBarControllerDelegate> delegate;

    void loadView() override;
    void viewWillLayoutSubviews() override;
    bool forwardsAppearanceToChildren() const override { return true; }

private:
    void select(std::size_t index);
    std::vector<std::shared_ptr<ViewController>> controllers_;
    std::size_t selected_ = 0;
    std::shared_ptr<TabBar> bar_;
};
using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}  // namespace platform
