#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;
class ViewController;

// What loading a nib gives: its top-level views and the views it names (outlets).
struct NibContents {
    std::vector<std::shared_ptr<View>> topLevelViews;
    std::map<std::string, std::shared_ptr<View>> outlets;
    std::shared_ptr<View> outlet(const std::string& name) const;
};

// Builders that stand in for interface files: nibs by name, controller views by nib name,
// and storyboard scenes by storyboard name and scene identifier, so screens are created the
// way their descriptions say (a storyboard "Main" with a scene "leftView"...).
class NibRegistry {
public:
    static NibRegistry& shared();

    using NibBuilder = std::function<NibContents()>;
    using ControllerViewBuilder = std::function<std::shared_ptr<View>(ViewController& owner)>;
    using SceneBuilder = std::function<std::shared_ptr<ViewController>()>;

    void registerNib(const std::string& name, NibBuilder builder);
    // Nothing when no nib of that name is registered.
    std::optional<NibContents> loadNib(const std::string& name) const;

    // The view of a controller whose nibName is `name`; its loadView uses it.
    void registerControllerNib(const std::string& name, ControllerViewBuilder builder);
    bool hasControllerNib(const std::string& name) const;
    std::shared_ptr<View> buildControllerView(const std::string& name, ViewController& owner) const;

    void registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder,
                       bool initial = false);
    // Nothing when the storyboard has no such scene.
    std::shared_ptr<ViewController> instantiateViewController(const std::string& storyboard, const std::string& identifier) const;
    std::shared_ptr<ViewController> instantiateInitialViewController(const std::string& storyboard) const;

    void reset();

private:
    std::map<std::string, NibBuilder> nibs_;
    std::map<std::string, ControllerViewBuilder> controllerNibs_;
    std::map<std::pair<std::string, std::string>, SceneBuilder> scenes_;
    std::map<std::string, std::string> initialScenes_;
};

}  // namespace platform
