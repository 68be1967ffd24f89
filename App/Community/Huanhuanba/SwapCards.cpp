/*
 * Builds and fills two kinds of cell for a community post: a grid card and a full-width table row.
 * Their constructors create the subviews once, and configure refills them whenever a cell is
 * handed another post. Sizes come from static functions that need just the post, so their numbers
 * have to match the frames laid out here. Whether swapPictures returns anything picks the layout
 * as well as the size, and the row measures its text through one shared helper for the same
 * reason.
 */
#include "App/Community/Huanhuanba/SwapCards.h"

#include "App/Community/Common/CommentCell.h"
#include "App/Community/Common/CommunityTime.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/WebImage.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/UI/Controls.h"
#include "Platform/UI/Gesture.h"
#include "Platform/UI/Screen.h"

using namespace platform;

namespace {
std::string likeImage(bool liked) { return liked ? "lr_detail_heart_press" : "school_exchange_icon_share"; }
std::shared_ptr<Label> grey(View& parent, Rect frame, double size, int tag = 0) {
    return addLabel(parent, {.frame = frame, .fontSize = size, .color = "#666666", .tag = tag});
}
}  // namespace

// The style is kept by reference, so it must outlive the card. SwapCardOf meets this by passing
// its template argument, which has static storage.
SwapCard::SwapCard(std::string reuseIdentifier, const SwapCardStyle& style)
    : CollectionViewCell(std::move(reuseIdentifier)), style_(style) {
    auto content = contentView();
    // The parameter was moved from in the initializer list and hides the method of the same name;
    // this-> reads the identifier stored in the base instead.
    const bool withPictures = this->reuseIdentifier() == kPictureLayout;
    avatar_ = addImage(*content, {.frame = {10, 10, 30, 30}, .cornerRadius = 15, .clips = true, .tag = 3});
    name_ = grey(*content, {45, 8, 150, 16}, 14, 4);
    time_ = grey(*content, {45, 26, 150, 14}, 12, 5);
    text_ = grey(*content, {10, 45, withPictures ? 280.0 : 170.0, 20}, 15, 6);
    text_->setLineBreakMode(LineBreakMode::truncateTail);
    // With pictures the bar starts 8 below them, as they end at 70 + 104 = 174. Without pictures
    // it shares the line of the text, which is 170 wide there instead of 280 to leave room.
    const double barY = withPictures ? 182 : 47;
    views_ = grey(*content, withPictures ? Rect{10, barY - 2, 100, 20} : Rect{190, 8, 100, 20}, 13, 7);
    if (!withPictures) views_->setTextAlignment(TextAlignment::right);
    likeMark_ = addImage(*content, {.frame = {200, barY, 16, 16}, .tag = 9});
    likes_ = grey(*content, {219, barY - 2, 28, 20}, 13, 8);
    addImage(*content, {.frame = {250, barY, 16, 16}, .image = "children_dynamic_comments"});
    comments_ = grey(*content, {269, barY - 2, 28, 20}, 13, 10);
    if (withPictures) {
        for (int i = 0; i < kPictureViews; ++i) {
            // The second picture starts at 155 and ends at 290, which leaves the same margin of 10
            // on both sides of a card 300 wide.
            pictures_.push_back(addImage(*content, {.frame = {10 + 145.0 * i, 70, 135, 104},
                                                    .contentMode = ContentMode::scaleAspectFill,
                                                    .clips = true, .tag = i + 1}));
        }
    }
}

// Uses the same test as size, so the identifier and the size agree for a given post. Change both
// together.
std::string SwapCard::layoutFor(const answers::CommunityPost& post) {
    return answers::swapPictures(post).empty() ? kPlainLayout : kPictureLayout;
}

Size SwapCard::size(const answers::CommunityPost& post) {
    return answers::swapPictures(post).empty() ? Size{300, 70} : Size{300, 210};
}

// With capped set, "99" gives "99人看过" and "100" gives "99+人看过". A count that does not convert to
// an integer is taken as 0 for the comparison and shown as it stands.
std::string SwapCard::viewsText(const answers::CommunityPost& post, bool capped) {
    const std::string views = post.view_count.value_or("(null)");
    if (capped && json::asInteger(Json(views)).value_or(0) >= 100) return "99+人看过";
    return views + "人看过";
}

void SwapCard::configure(const answers::CommunityPost& post, std::size_t index, std::shared_ptr<PostCardOwner>) {
    const auto pictures = answers::swapPictures(post);
    // The loop runs over the views, not the addresses: a post with one picture clears the second
    // view, which may still hold the picture of an earlier post. A plain card has no picture views
    // and skips the loop.
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        // Entries past the card's picture views are skipped; one that is no address clears its view.
        if (i < pictures.size() && pictures[i].starts_with("http")) {
            pictures_[i]->setImageURL(pictures[i], Image::named("huisemorentu"));
        } else {
            pictures_[i]->setImage(Image());
        }
    }
    if (post.logo.starts_with("http://")) {
        // An empty avatarLoading gives a blank image instead of a lookup by an empty name.
        avatar_->setImageURL(post.logo, style_.avatarLoading.empty() ? Image() : Image::named(style_.avatarLoading));
    } else {
        avatar_->setImage(Image::named(style_.avatarMissing));
    }
    if (post.name) name_->setText(*post.name);
    time_->setText(post.thistime ? community::shortTime(*post.thistime) : "");
    text_->setText(post.content);
    views_->setText(viewsText(post, style_.capsViews));
    likes_->setText(post.praise);
    comments_->setText(post.comments);
    // The heart depends on swapPostLiked for this post's id, while the number beside it comes from
    // the post.
    likeMark_->setImage(Image::named(likeImage(community::swapPostLiked.isSet(post.id))));
    // Cards alternate by position: index 0 is white, index 1 light grey.
    contentView()->setBackgroundColor(index % 2 == 1 ? Color{246 / 255.0, 246 / 255.0, 246 / 255.0, 1} : Color::white());
}

namespace {
double cellWidth() { return Screen::main().bounds().width() - 20; }
// Both height and configure measure through this helper, so the row and the text inside it grow by
// the same amount. The 15 is the font size of text_.
double contentHeight(const std::string& content) { return textHeight(content, 15, Screen::main().bounds().width() - 40); }
}  // namespace

// card_ is added first and so lies behind the other parts, which are its siblings and not its
// children. Parts created here at y 0 get their place in configure.
SwapPostCell::SwapPostCell(Style style, std::string reuseIdentifier) : TableViewCell(style, std::move(reuseIdentifier)) {
    selectionStyle = SelectionStyle::none;
    setBackgroundColor(Color::clear());
    auto content = contentView();
    card_ = std::make_shared<View>(Rect{0, 0, cellWidth(), 100});
    card_->setBackgroundColor(Color::white());
    card_->layer().shadowColor = Color::black();
    card_->layer().shadowOffset = {0, 2};
    card_->layer().shadowOpacity = 0.2;
    content->addSubview(card_);
    avatar_ = addImage(*content, {.frame = {10, 10, 40, 40}, .cornerRadius = 20, .clips = true});
    name_ = grey(*content, {55, 10, 100, 20}, 14);
    time_ = grey(*content, {57, 30, 150, 20}, 13);
    delete_ = addButton(*content, {.frame = {cellWidth() - 35, 15, 30, 30}, .backgroundImage = "children_dynamic_delete"});
    text_ = addLabel(*content, {.frame = {10, 55, 280, 20}, .fontSize = 15, .lines = 0});
    for (int i = 0; i < 2; ++i) {
        auto picture = addImage(*content, {.frame = {10 + 145.0 * i, 60, 135, 135},
                                           .contentMode = ContentMode::scaleAspectFill, .clips = true, .touchable = true});
        auto tap = std::make_shared<TapGestureRecognizer>();
        // The picture owns the recognizer and the recognizer owns this closure; a strong pointer
        // here would close the circle and keep the picture alive.
        std::weak_ptr<ImageView> weak = picture;
        tap->addTarget([this, weak](GestureRecognizer&) {
            // Looked up at the tap, so a reused cell reports to the owner given in its latest
            // configure, and a tap does nothing once that owner is gone.
            auto actions = actions_.lock();
            if (auto view = weak.lock(); view && actions) actions->pictureTapped(*view);
        });
        picture->addGestureRecognizer(tap);
        pictures_.push_back(picture);
    }
    viewsMark_ = addImage(*content, {.frame = {125, 0, 16, 16}, .image = "school_exchange_icon_browse"});
    views_ = addLabel(*content, {.frame = {145, 0, 60, 20}, .fontSize = 14, .color = "#666666",
                                 .alignment = TextAlignment::center});
    like_ = addButton(*content, {.frame = {205, 0, 20, 20}});
    likes_ = grey(*content, {226, 0, 30, 20}, 14);
    comment_ = addButton(*content, {.frame = {258, 0, 20, 20}, .backgroundImage = "children_dynamic_comments"});
    like_->setAccessibilityLabel("like");
    comment_->setAccessibilityLabel("comment");
    comments_ = grey(*content, {280, 0, 30, 20}, 14);
    // Pairs a button with the member function it triggers, so one loop wires all three.
    struct Wire {
        std::shared_ptr<Button> button;
        void (PostRowActions::*action)();
    };
    for (const auto& wire : {Wire{like_, &PostRowActions::likeTapped}, Wire{comment_, &PostRowActions::commentTapped},
                             Wire{delete_, &PostRowActions::deleteTapped}}) {
        // The member pointer is copied into the closure because wire refers into a temporary list
        // that ends with the loop.
        wire.button->addAction(ControlEvent::touchUpInside, [this, action = wire.action](Control&) {
            if (auto actions = actions_.lock()) ((*actions).*action)();
        });
    }
}

// Must keep pace with configure. The result is 18 more than the card's height: with neither text
// nor pictures the row is 110 and the card 60 + 2 + 20 + 10 = 92. The 245 adds the 135 of a
// picture.
double SwapPostCell::height(const answers::CommunityPost& post) {
    double height = answers::swapPictures(post).empty() ? 110 : 245;
    if (!post.content.empty()) height += 20 + contentHeight(post.content);
    return height;
}

// Works downwards: y passes from the text to the pictures to the bar, and the card is sized last.
void SwapPostCell::configure(const answers::CommunityPost& post, const PostCounts& counts, bool liked, bool own,
                             std::shared_ptr<PostRowActions> actions) {
    // Held weakly, so the caller has to keep the actions alive for as long as the buttons should
    // respond.
    actions_ = actions;
    community::showWebImage(*avatar_, post.logo, "huisemorentu");
    name_->setText(post.name.value_or("暂无姓名"));
    time_->setText(post.thistime ? community::shortTime(*post.thistime) : "");
    delete_->setHidden(!own);
    double y = 60;
    text_->setHidden(post.content.empty());
    if (!post.content.empty()) {
        const double h = contentHeight(post.content);
        text_->setFrame({10, 55, 280, h + 20});
        text_->setText(post.content);
        // The text starts at 55 and is h + 20 high, so it ends at h + 75 and leaves a gap of 5.
        y = h + 80;
    }
    const auto pictures = answers::swapPictures(post);
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        pictures_[i]->setHidden(i >= pictures.size());
        if (i >= pictures.size()) continue;
        pictures_[i]->setFrame({10 + 145.0 * double(i), y, 135, 135});
        community::showWebImage(*pictures_[i], pictures[i], "huisemorentu", "http");
    }
    // Added once, as the two pictures stand side by side.
    if (!pictures.empty()) y += 135;
    // Copies y, so it has to come after the last change to y.
    auto place = [y](View& view, double x, double width, double height) { view.setFrame({x, y + 2, width, height}); };
    place(*viewsMark_, 125, 16, 16);
    place(*views_, 145, 60, 20);
    place(*like_, 205, 20, 20);
    place(*likes_, 226, 30, 20);
    place(*comment_, 258, 20, 20);
    place(*comments_, 280, 30, 20);
    views_->setText(post.view_count ? *post.view_count + "人看过" : "");
    like_->setBackgroundImage(Image::named(liked ? "lr_detail_heart_press" : "school_exchange_icon_share"));
    // Both numbers come from counts, not from the post's own praise and comments.
    likes_->setText(counts.likes);
    comments_->setText(counts.comments);
    // Reads the frame just placed, so it must stay after the bar; the card ends 10 below the
    // comment count.
    card_->setFrame({0, 0, cellWidth(), comments_->frame().maxY() + 10});
}
