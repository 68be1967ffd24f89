/*
 * Maps names to builder functions that create views and view controllers on request. Registering
 * stores a builder, and each load looks it up and runs it again, with no result cached here.
 * Unknown names give an empty result rather than an error.
 */
#include "Platform/UI/NibRegistry.h"

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

namespace platform {

std::shared_ptr<View> NibContents::outlet(const std::string& name) const {
    auto it = outlets.find(name);
    return it == outlets.end() ? nullptr : it->second;
}

NibRegistry& NibRegistry::shared() {
    static NibRegistry r;
    return r;
}

// Registering a name again replaces its earlier builder.
void NibRegistry::registerNib(const std::string& name, NibBuilder builder) { nibs_[name] = std::move(builder); }

std::optional<NibContents> NibRegistry::loadNib(const std::string& name) const {
    auto it = nibs_.find(name);
    // An unknown nib gives nullopt, which callers can tell from a known nib whose contents are
    // empty.
    if (it == nibs_.end()) return std::nullopt;
    return it->second();
}

void NibRegistry::registerControllerNib(const std::string& name, ControllerViewBuilder builder) {
    controllerNibs_[name] = std::move(builder);
}

bool NibRegistry::hasControllerNib(const std::string& name) const { return controllerNibs_.count(name) > 0; }

std::shared_ptr<View> NibRegistry::buildControllerView(const std::string& name, ViewController& owner) const {
    auto it = controllerNibs_.find(name);
    return it == controllerNibs_.end() ? nullptr : it->second(owner);
}

void NibRegistry::registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder, bool initial) {
    scenes_[{storyboard, identifier}] = std::move(builder);
    // The last scene registered as initial wins; registering it again without the flag does not
    // take that away.
    if (initial) initialScenes_[storyboard] = identifier;
}

std::shared_ptr<ViewController> NibRegistry::instantiateViewController(const std::string& storyboard, const std::string& identifier) const {
    auto it = scenes_.find({storyboard, identifier});
    if (it == scenes_.end()) return nullptr;
    auto vc = it->second();
    // A builder may answer null, so the identifier is set only on a real controller.
    if (vc) vc->storyboardIdentifier = identifier;
    return vc;
}

std::shared_ptr<ViewController> NibRegistry::instantiateInitialViewController(const std::string& storyboard) const {
    auto it = initialScenes_.find(storyboard);
    // Goes through the named lookup, so the initial scene gets its storyboardIdentifier too.
    return it == initialScenes_.end() ? nullptr : instantiateViewController(storyboard, it->second);
}

void NibRegistry::reset() {
    nibs_.clear();
    controllerNibs_.clear();
    scenes_.clear();
    initialScenes_.clear();
}

}  // namespace platform
