/*
 * Holds the fixed gift table and declares the three screens around it. They pass data on through
 * public fields: the choice takes a table entry and hands its picture and name to the sender.
 * Those fields have to be set before a screen loads its view, and the views behind the accessors
 * are null until then.
 */
#pragma once
// The gifts of a birthday blessing: the choice of twelve gifts, the sender of the blessing
// with its gift, and the viewer of a blessing received.

#include <array>
#include <memory>
#include <string>

#include "App/Backend/SchoolAnswers.h"
#include "App/Kit/AppScreen.h"
#include "Platform/UI/CollectionView.h"

namespace platform {
// Declarations are enough here, since the header only holds shared pointers to these types.
class ImageView;
class Label;
class TextView;
}  // namespace platform

// The picture is both the name of the image in the app and the value sent to the backend as `img`,
// so it tells gifts apart even where the names are equal.
struct Gift {
    const char* picture;
    const char* name;
};
// Gift 6 bears the name of gift 1.
inline constexpr std::array<Gift, 12> kGifts = {{{"1", "草莓蛋糕"},  {"2", "花草蛋糕"},   {"3", "神秘礼盒"},
                                                 {"4", "三层星星"},  {"5", "小红帽"},     {"6", "草莓蛋糕"},
                                                 {"7", "巧克力蛋糕"}, {"8", "双层蛋糕"},   {"9", "抱抱熊"},
                                                 {"10", "小白熊"},   {"11", "杯子蛋糕"},  {"12", "绅士礼帽"}}};

class xuanquliwuViewController : public AppScreen<xuanquliwuViewController>,
                                 public platform::CollectionViewDataSource,
                                 public platform::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "xuanquliwuViewController";
    using AppScreen::AppScreen;

    std::string str;  // the birthday child's `student_id`

    void viewDidLoad() override;
    std::shared_ptr<platform::CollectionView> shengriliwuCollectView() const { return gifts_; }

    // Taken from the table, so each valid row is also a valid index into kGifts.
    std::size_t numberOfItemsInSection(platform::CollectionView&, std::size_t) override { return kGifts.size(); }
    platform::CollectionViewCellPtr cellForItemAtIndexPath(platform::CollectionView& grid,
                                                           const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::CollectionView> gifts_;
};

class fasongliwuViewController : public AppScreen<fasongliwuViewController> {
public:
    static constexpr const char* kClassName = "fasongliwuViewController";
    using AppScreen::AppScreen;

    // Set all three before the push. `picUrl` is the picture name from kGifts, and `miaoshuStr` is
    // the gift's name, used for the label and the suggested text. `sut_ID` is sent as
    // `student_id`.
    std::string picUrl, miaoshuStr, sut_ID;

    void viewDidLoad() override;
    void fasongBtnClick();
    // Back to the birthday detail, the navigation stack's second screen.
    void back();
    std::shared_ptr<platform::TextView> zhufuTV() const { return text_; }

private:
    // Goes back only when the answer's message is exactly "Success"; otherwise it shows a toast
    // and stays.
    void sent(const backend::BackendAnswer& answer);

    std::shared_ptr<platform::ImageView> liwuIV_;
    std::shared_ptr<platform::Label> miaoshuLbl_;
    std::shared_ptr<platform::TextView> text_;
};

class chakanliwuViewController : public AppScreen<chakanliwuViewController> {
public:
    static constexpr const char* kClassName = "chakanliwuViewController";
    using AppScreen::AppScreen;

    // The blessing to show, filled in by the opener before the view loads, since the labels and
    // the picture are set just once.
    answers::Blessing lastDic;

    void viewDidLoad() override;
    std::shared_ptr<platform::Label> nameLbl() const { return name_; }
    std::shared_ptr<platform::ImageView> liwuIV() const { return gift_; }

private:
    std::shared_ptr<platform::ImageView> gift_, logo_;
    std::shared_ptr<platform::Label> name_;
    std::shared_ptr<platform::TextView> content_;
};
