#pragma once
// The swap board's cards: the grid card of the wall and my posts (with pictures, "huanhuanbaCell",
// or without, "xihuanhuanbameitu") and the post row of the detail.

#include <memory>
#include <string>
#include <vector>

#include "App/Backend/Answers.h"
#include "App/Community/Common/PostCard.h"
#include "App/Community/Common/PostRowCell.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/TableView.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// Where the wall and my posts draw their cards apart.
struct SwapCardStyle {
    bool capsViews;                    // "99+人看过" from 100 views on
    std::string avatarLoading;         // while the avatar loads ("" none)
    std::string avatarMissing;         // without an avatar address
};

// Parts by tag: 1 and 2 the pictures, 3 the avatar, 4 the name, 5 the time, 6 the text,
// 7 the views, 8 the likes, 9 the like mark, 10 the comments.
class SwapCard : public platform::CollectionViewCell {
public:
    static constexpr const char* kPictureLayout = "huanhuanbaCell";
    static constexpr const char* kPlainLayout = "xihuanhuanbameitu";
    static constexpr int kPictureViews = 2;
    SwapCard(std::string reuseIdentifier, const SwapCardStyle& style);
    static std::string layoutFor(const answers::CommunityPost& post);
    static platform::Size size(const answers::CommunityPost& post);
    void configure(const answers::CommunityPost& post, std::size_t index, std::shared_ptr<PostCardOwner> deleter);
    static std::string viewsText(const answers::CommunityPost& post, bool capped);

private:
    const SwapCardStyle& style_;
    std::vector<std::shared_ptr<platform::ImageView>> pictures_;
    std::shared_ptr<platform::ImageView> avatar_, likeMark_;
    std::shared_ptr<platform::Label> name_, time_, text_, views_, likes_, comments_;
};

// A card class per style, as the grid registers classes.
template <const SwapCardStyle& Style>
class SwapCardOf : public SwapCard {
public:
    explicit SwapCardOf(std::string reuseIdentifier) : SwapCard(std::move(reuseIdentifier), Style) {}
    static void registerLayouts(platform::CollectionView& grid) {
        grid.registerCellClass<SwapCardOf>(kPictureLayout);
        grid.registerCellClass<SwapCardOf>(kPlainLayout);
    }
};

class SwapPostCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "post";
    SwapPostCell(Style style, std::string reuseIdentifier);
    static double height(const answers::CommunityPost& post);
    void configure(const answers::CommunityPost& post, const PostCounts& counts, bool liked, bool own,
                   std::shared_ptr<PostRowActions> actions);
    std::shared_ptr<platform::ImageView> picture(std::size_t index) const {
        return index < pictures_.size() ? pictures_[index] : nullptr;
    }

private:
    std::shared_ptr<platform::View> card_;
    std::shared_ptr<platform::ImageView> avatar_;
    std::vector<std::shared_ptr<platform::ImageView>> pictures_;
    std::shared_ptr<platform::Label> name_, time_, text_, views_, likes_, comments_;
    std::shared_ptr<platform::Button> delete_, like_, comment_;
    std::shared_ptr<platform::ImageView> viewsMark_;
    std::weak_ptr<PostRowActions> actions_;
};
