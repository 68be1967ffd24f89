#pragma once
// Row 0 of a detail screen, the post itself: what it shows beside the post and what its
// buttons report. A board's post cell is a TableViewCell with `kReuseIdentifier`,
// `height(post)` and `configure(post, counts, liked, own, actions)`.

#include <string>

namespace platform {
class ImageView;
}

struct PostCounts {
    std::string likes;
    std::string comments;
};

class PostRowActions {
public:
    virtual ~PostRowActions() = default;
    virtual void likeTapped() = 0;
    virtual void commentTapped() = 0;
    virtual void deleteTapped() = 0;
    // One of the post's pictures, to be shown over the whole screen.
    virtual void pictureTapped(platform::ImageView& /*picture*/) {}
};
