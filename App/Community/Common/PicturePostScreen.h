#pragma once
// A screen that publishes a post whose pictures go first: the HUD over the navigation
// controller's view, one upload of every picture (JPEG), then the post's own action with the
// uploaded addresses in order. Only a post the backend took ("Success") ends the screen's
// work (`published`); a refused upload or post, or a failed transfer, hides the HUD and toasts
// "提交失败", and the screen keeps what the user made. "UserStatusIsSame" takes the road.

#include <functional>
#include <string>
#include <vector>

#include "App/Backend/FileUpload.h"
#include "App/Kit/AppScreen.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/UI/NavigationController.h"

template <class Self>
class PicturePostScreen : public AppScreen<Self> {
public:
    static constexpr const char* kFailedToast = "提交失败";
    using AppScreen<Self>::AppScreen;

    bool isPublishing() const { return publishing_; }

protected:
    using PostCall = std::function<backend::BackendCall(const std::vector<std::string>& fileUrls)>;

    // `jpegs` may be empty: then the post goes at once with no addresses.
    void publishWithPictures(const std::vector<std::vector<std::uint8_t>>& jpegs, const std::string& fileName,
                             PostCall post) {
        if (publishing_) return;
        publishing_ = true;
        post_ = std::move(post);
        auto navigation = this->navigationController();
        this->showHudInView(navigation ? navigation->view() : this->view(), std::nullopt);
        if (jpegs.empty()) return sendPost({});
        std::vector<platform::MultipartPart> parts;
        for (const auto& jpeg : jpegs) {
            parts.push_back(platform::MultipartPart::fileBytes("uploadimg", fileName, "image/jpg",
                                                               std::string(jpeg.begin(), jpeg.end())));
        }
        backend::uploadFiles(std::move(parts), this->bind(&PicturePostScreen::uploaded), this->services()->backendClient);
    }

    virtual void published() = 0;

private:
    void uploaded(const std::optional<std::vector<std::string>>& fileUrls) {
        if (!fileUrls || fileUrls->empty()) return fail();
        sendPost(*fileUrls);
    }

    void sendPost(const std::vector<std::string>& urls) {
        backend::BackendCall call = post_(urls);
        call.showHud = false;
        call.failure = backend::FailureForm::toast;
        call.failureText = kFailedToast;
        call.onFailure = [weak = this->weakSelf()] {
            if (auto self = weak.lock()) static_cast<PicturePostScreen&>(*self).publishing_ = false;
        };
        this->request(std::move(call), &PicturePostScreen::posted);
    }

    void posted(const backend::BackendAnswer& answer) {
        if (answer.msg != "Success") return fail();
        publishing_ = false;
        this->hideHud();
        published();
    }

    void fail() {
        publishing_ = false;
        this->hideHud();
        showLogoToastBar(kFailedToast);
    }

    PostCall post_;
    bool publishing_ = false;
};
