#pragma once
// The chat client's navigation controller: the platform's, under a name of its own.

#include <memory>
#include <string>

#include "Platform/UI/NavigationController.h"

class QKNavigationController : public platform::NavigationController {
public:
    static constexpr const char* kClassName = "QKNavigationController";
    std::string className() const override { return kClassName; }
    static std::shared_ptr<QKNavigationController> withRoot(
        std::shared_ptr<platform::ViewController> root);
};
