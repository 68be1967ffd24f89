#pragma once
// The kids' sayings' cards: the grid card of the lists and the post row of the detail. Both
// show the saying in outlined letters over its picture.

#include <memory>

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
class shadowLbl;

// The card "allTYQUCell": parts by tag (101 avatar, 102 name, 103 place, 104 time, 105 picture,
// 106 likes, 107 comments, 111 like mark, 112 background, 123 delete).
class SayingCard : public platform::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "allTYQUCell";
    explicit SayingCard(std::string reuseIdentifier);
    static void registerLayouts(platform::CollectionView& grid);
    static std::string layoutFor(const answers::CommunityPost&) { return kReuseIdentifier; }
    static platform::Size size(const answers::CommunityPost&) { return {300, 385}; }
    void configure(const answers::CommunityPost& post, std::size_t index, std::shared_ptr<PostCardOwner> deleter);

private:
    std::shared_ptr<platform::ImageView> avatar_, picture_, likeMark_;
    std::shared_ptr<platform::Label> name_, area_, time_, likes_, comments_;
    std::shared_ptr<shadowLbl> saying_;
    std::shared_ptr<platform::Button> delete_;
    std::weak_ptr<PostCardOwner> deleter_;
    std::size_t index_ = 0;
};

class SayingPostCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "post";
    static constexpr int kLikeMarkTag = 999;
    SayingPostCell(Style style, std::string reuseIdentifier);
    static double height(const answers::CommunityPost&) { return 420; }
    void configure(const answers::CommunityPost& post, const PostCounts& counts, bool liked, bool own,
                   std::shared_ptr<PostRowActions> actions);

private:
    std::shared_ptr<platform::ImageView> avatar_, picture_, likeMark_;
    std::shared_ptr<platform::Label> name_, area_, time_, likes_, comments_;
    std::shared_ptr<shadowLbl> saying_;
    std::shared_ptr<platform::Button> delete_;
    std::weak_ptr<PostRowActions> actions_;
};
