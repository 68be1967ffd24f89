#pragma once
// The base of the chat screens that lay out their content themselves: content never goes under
// the navigation bar or the tool and tab bars, whatever their translucency.

#include "App/Kit/AppScreen.h"
#include "Platform/UI/ViewController.h"

template <class Self>
class BaseViewController : public AppScreen<Self> {
public:
    using AppScreen<Self>::AppScreen;
    // Subclasses call this first in their own viewDidLoad.
    void viewDidLoad() override {
        AppScreen<Self>::viewDidLoad();
        this->edgesForExtendedLayout = platform::RectEdge::none;
    }
};
