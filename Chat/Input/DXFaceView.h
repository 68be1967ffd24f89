#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"

namespace platform {
class Button;
}

namespace chatui {

// What the emoticon grid reports; every call is optional.
class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& emoji) { (void)emoji; }
    // The delete button: the grid passes no text.
    virtual void deleteSelected(const std::optional<std::string>& text) { (void)text; }
    virtual void sendFace() {}
};

// What the emoticon panel reports to its owner (the input toolbar).
class DXFaceDelegate {
public:
    virtual ~DXFaceDelegate() = default;
    // An emoji to append, or (isDelete) the delete button with no text.
    virtual void selectedFacialView(const std::optional<std::string>& emoji, bool isDelete) = 0;
    virtual void sendFace() = 0;
};

// The grid of emoji buttons with the delete and send buttons (FaceGridRules.h lays it out).
class FacialView : public platform::View {
public:
    explicit FacialView(const platform::Rect& frame);
    std::string className() const override { return "FacialView"; }

    std::weak_ptr<FacialViewDelegate> delegate;
    const std::vector<std::string>& faces() const { return faces_; }

    // Builds the buttons; the cells come from the grid's own frame whatever the page and size.
    void loadFacialView(int page, platform::Size size);
    // A button's touch-up: the delete tag deletes, any other tag picks that emoji.
    void selected(platform::Button& button);
    void sendAction();

private:
    std::vector<std::string> faces_;
};

// The emoticon panel below the toolbar: the grid inset by 5 points, passing its taps on.
class DXFaceView : public platform::View, public FacialViewDelegate {
public:
    static std::shared_ptr<DXFaceView> create(const platform::Rect& frame);
    explicit DXFaceView(const platform::Rect& frame);
    std::string className() const override { return "DXFaceView"; }

    std::weak_ptr<DXFaceDelegate> delegate;
    const std::shared_ptr<FacialView>& facialView() const { return facialView_; }

    void selectedFacialView(const std::string& emoji) override;
    void deleteSelected(const std::optional<std::string>& text) override;
    void sendFace() override;
    // Whether the text is one of the panel's emoji.
    bool stringIsFace(const std::string& text) const;

private:
    std::shared_ptr<FacialView> facialView_;
};

}  // namespace chatui
