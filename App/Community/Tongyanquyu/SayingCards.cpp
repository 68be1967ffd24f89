/*
 * Builds two fixed-layout cards for a saying and fills them from a CommunityPost. The constructors
 * create the views and tap handlers once; configure() then writes a post's data into them and can
 * run again when a cell is reused. The handlers go through a weak pointer set by configure(), so a
 * card does not keep its owner alive and a tap after the owner is gone does nothing. The grid card
 * looks up its like mark in the device flags, while the detail row is handed its counts, like
 * state and ownership.
 */
#include "App/Community/Tongyanquyu/SayingCards.h"

#include "App/Community/Common/CommunityTime.h"
#include "App/Community/Common/DeviceFlags.h"
#include "App/Community/Common/WebImage.h"
#include "App/Community/Common/shadowLbl.h"
#include "App/Kit/ViewSpecs.h"
#include "App/UIHelpers/CustomUI.h"
#include "Platform/UI/Controls.h"

using namespace platform;

namespace {
// Both cards pass their picture's frame and call this after adding the picture, so the text lies
// over it and is centred across it. Zero lines means no line limit, as in UIKit.
std::shared_ptr<shadowLbl> addSaying(View& parent, const Rect& frame) {
    auto saying = std::make_shared<shadowLbl>(frame);
    saying->setNumberOfLines(0);
    saying->setFont(Font::systemFont(21));
    saying->setTextAlignment(TextAlignment::center);
    parent.addSubview(saying);
    return saying;
}
std::string likeMarkImage(bool liked) { return liked ? "children_dynamic_like" : "children_dynamic_unlike"; }
}  // namespace

SayingCard::SayingCard(std::string reuseIdentifier) : CollectionViewCell(std::move(reuseIdentifier)) {
    auto content = contentView();
    // Added before the other parts so that it stays behind them; it carries the white ground and
    // the shadow. Its size matches SayingCard::size(), and the two must change together.
    auto background = std::make_shared<View>(Rect{0, 0, 300, 385});
    background->setTag(112);
    background->setBackgroundColor(Color::white());
    background->layer().shadowColor = Color::black();
    background->layer().shadowOffset = {0, 4};
    background->layer().shadowOpacity = 0.4;
    content->addSubview(background);
    avatar_ = addImage(*content, {.frame = {10, 10, 40, 40}, .cornerRadius = 20, .clips = true, .tag = 101});
    name_ = addLabel(*content, {.frame = {58, 10, 130, 20}, .fontSize = 15, .color = "#666666", .tag = 102});
    addImage(*content, {.frame = {58, 35, 12, 12}, .image = "children_dynamic_location"});
    area_ = addLabel(*content, {.frame = {73, 31, 110, 20}, .fontSize = 13, .color = "#666666", .tag = 103});
    time_ = addLabel(*content, {.frame = {150, 31, 140, 20}, .fontSize = 13, .color = "#666666",
                                .alignment = TextAlignment::right, .tag = 104});
    // The picture ends at y 340 of 385, which leaves a 45-point strip for the like and comment
    // marks placed from y 352 on.
    picture_ = addImage(*content, {.frame = {0, 60, 300, 280}, .contentMode = ContentMode::scaleAspectFill,
                                   .clips = true, .tag = 105});
    saying_ = addSaying(*content, picture_->frame());
    likeMark_ = addImage(*content, {.frame = {196, 354, 16, 16}, .tag = 111});
    likes_ = addLabel(*content, {.frame = {215, 352, 30, 20}, .fontSize = 14, .color = "#666666", .tag = 106});
    addImage(*content, {.frame = {250, 354, 16, 16}, .image = "children_dynamic_comments"});
    comments_ = addLabel(*content, {.frame = {269, 352, 30, 20}, .fontSize = 14, .color = "#666666", .tag = 107});
    delete_ = addButton(*content, {.frame = {262, 8, 30, 30}, .tag = 123});
    // Registered once per cell. It reads index_ and deleter_ at the moment of the tap, so it acts
    // on the post that configure() set last.
    delete_->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (auto owner = deleter_.lock()) owner->deleteTapped(index_);
    });
}

// One class under one identifier is enough, because layoutFor() returns that same identifier for
// any post.
void SayingCard::registerLayouts(CollectionView& grid) { grid.registerCellClass<SayingCard>(kReuseIdentifier); }

// The index is what deleteTapped() receives later, so it must match the post's place in the
// owner's list. Absent optional name and area become empty text, which also clears what a reused
// card showed before.
void SayingCard::configure(const answers::CommunityPost& post, std::size_t index, std::shared_ptr<PostCardOwner> deleter) {
    index_ = index;
    community::showWebImage(*avatar_, post.logo, "icon_account");
    name_->setText(post.name.value_or(""));
    area_->setText(post.area.value_or(""));
    if (post.thistime) time_->setText(community::shortTime(*post.thistime));
    community::showWebImage(*picture_, post.file, "huisemorentu");
    saying_->setText(post.content);
    likes_->setText(post.praise);
    comments_->setText(post.comments);
    // The mark is looked up only here; a like made while the card is on screen shows after the
    // next configure().
    likeMark_->setImage(Image::named(likeMarkImage(community::sayingLiked.isSet(post.id))));
    // Another user's post: the button is blank and takes no taps.
    deleter_ = deleter;
    // The empty image wipes the delete picture that a reused card may still carry from one of the
    // user's own posts.
    delete_->setBackgroundImage(deleter ? Image::named("children_dynamic_delete") : Image());
    delete_->setUserInteractionEnabled(deleter != nullptr);
}

SayingPostCell::SayingPostCell(Style style, std::string reuseIdentifier) : TableViewCell(style, std::move(reuseIdentifier)) {
    selectionStyle = SelectionStyle::none;
    setBackgroundColor(Color::clear());
    const double w = 300;
    auto content = contentView();
    // The card is 410 points high and height() reports 420, so 10 points of the clear cell
    // separate it from the next row.
    auto card = std::make_shared<View>(Rect{0, 0, w, 410});
    card->setBackgroundColor(Color::white());
    card->layer().shadowColor = Color::black();
    card->layer().shadowOffset = {0, 2};
    card->layer().shadowOpacity = 0.2;
    content->addSubview(card);
    avatar_ = addImage(*content, {.frame = {0, 10, 40, 40}, .cornerRadius = 20, .clips = true});
    name_ = addLabel(*content, {.frame = {45, 10, 100, 20}, .fontSize = 14, .color = "#666666"});
    addImage(*content, {.frame = {45, 34, 12, 12}, .image = "children_dynamic_location"});
    area_ = addLabel(*content, {.frame = {60, 30, 100, 20}, .fontSize = 13, .color = "#666666"});
    time_ = addLabel(*content, {.frame = {w - 140, 20, 100, 20}, .fontSize = 14, .color = "#666666",
                                .alignment = TextAlignment::right});
    delete_ = addButton(*content, {.frame = {w - 35, 15, 30, 30}, .backgroundImage = "children_dynamic_delete"});
    picture_ = addImage(*content, {.frame = {0, 60, 300, 320}, .contentMode = ContentMode::scaleAspectFill, .clips = true});
    saying_ = addSaying(*content, picture_->frame());
    // The strip below the picture hangs from this value: 60 + 320 gives 380, so the marks sit at y
    // 387 and the 30-point buttons end at 410, the card's lower edge.
    const double bottom = picture_->frame().maxY();
    // The tag lets code outside the cell find the like mark, since the member is private.
    likeMark_ = addImage(*content, {.frame = {w - 100, bottom + 7, 16, 16}, .tag = kLikeMarkTag});
    likes_ = addLabel(*content, {.frame = {w - 81, bottom + 5, 25, 20}, .fontSize = 14, .color = "#666666"});
    addLine(*content, {.frame = {w - 56, bottom + 10, 1, 10}, .color = "#e6e6e6"});
    addImage(*content, {.frame = {w - 40, bottom + 7, 16, 16}, .image = "children_dynamic_comments"});
    comments_ = addLabel(*content, {.frame = {w - 21, bottom + 5, 25, 20}, .fontSize = 14, .color = "#666666"});
    // Plain buttons laid over the marks to give a larger target: the like mark spans x 200 to 216
    // and its button 180 to 230. They are added after the marks so that they lie on top and get
    // the taps.
    auto like = addButton(*content, {.frame = {w - 120, bottom, 50, 30}});
    auto comment = addButton(*content, {.frame = {w - 60, bottom, 50, 30}});
    like->setAccessibilityLabel("like");
    comment->setAccessibilityLabel("comment");
    like->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (auto actions = actions_.lock()) actions->likeTapped();
    });
    comment->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (auto actions = actions_.lock()) actions->commentTapped();
    });
    delete_->addAction(ControlEvent::touchUpInside, [this](Control&) {
        if (auto actions = actions_.lock()) actions->deleteTapped();
    });
}

// Counts, like state and ownership come from the caller rather than from the post, so the screen
// can show values that changed after the post was loaded by configuring the row again.
void SayingPostCell::configure(const answers::CommunityPost& post, const PostCounts& counts, bool liked, bool own,
                               std::shared_ptr<PostRowActions> actions) {
    actions_ = actions;
    community::showWebImage(*avatar_, post.logo, "morentouxiang");
    name_->setText(post.name.value_or(""));
    area_->setText(post.area.value_or(""));
    // A post without a time blanks the label, so a reused row does not show the previous post's
    // time.
    time_->setText(post.thistime ? community::shortTime(*post.thistime) : "");
    // The constructor gives the button its picture for good; ownership only shows or hides it.
    delete_->setHidden(!own);
    community::showWebImage(*picture_, post.file, "huisemorentu");
    saying_->setText(post.content);
    likeMark_->setImage(Image::named(likeMarkImage(liked)));
    likes_->setText(counts.likes);
    comments_->setText(counts.comments);
}
