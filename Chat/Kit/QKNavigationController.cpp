/*
 * Makes a navigation controller whose stack starts as the one root controller it is handed.
 */
#include "Chat/Kit/QKNavigationController.h"

std::shared_ptr<QKNavigationController> QKNavigationController::withRoot(
    std::shared_ptr<platform::ViewController> root) {
    auto navigation = std::make_shared<QKNavigationController>();
    navigation->setViewControllers({std::move(root)}, false);
    return navigation;
}
