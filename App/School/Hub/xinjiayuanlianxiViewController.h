#pragma once
// The home-school hub, the info island's first tab: the school's slides over four buttons
// that open the notices, the homework, the parents' instructions and the letters to the head
// (the head's mailbox for the head).

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Kit/RulvoView.h"
#include "App/Kit/AppScreen.h"

class xinjiayuanlianxiViewController : public AppScreen<xinjiayuanlianxiViewController>, public RulvoViewDelegate {
public:
    static constexpr const char* kClassName = "xinjiayuanlianxiViewController";
    static constexpr double kBannerHeight = 160;
    // The scene of the letter to the head: the instruction composer writing `typ` 4, registered
    // in the composer's storyboard.
    static constexpr const char* kLetterComposer = "addZhutuoViewController";
    static constexpr const char* kLetterScene = "letterToTheHead";
    using AppScreen::AppScreen;

    void viewDidLoad() override;
    void getAd();
    void addRulvoView(const std::vector<std::string>& images, const std::vector<std::string>& titles);
    // The four buttons, told apart by their tags 1 to 4.
    void btnClick(platform::Button& button);
    // The screen a button opens for the signed-in role; nothing for another tag.
    std::shared_ptr<platform::ViewController> screenForButton(int tag) const;
    void RulvoViewDidClicked(std::uint64_t) override {}

    std::shared_ptr<platform::View> banner() const { return banner_; }

private:
    void showSlides(const std::vector<answers::Slide>& slides);
    std::shared_ptr<platform::View> banner_;
};
