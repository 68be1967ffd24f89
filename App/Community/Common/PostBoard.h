#pragma once
// The posts of a community board as its list shows them and its detail screen works on them:
// one object, shared. The detail removes a post it deleted from it, and the list, which redraws
// from it when it reappears, no longer shows the post.

#include <memory>

#include "App/Backend/Answers.h"
#include "App/Kit/Paging.h"

namespace community {

using PostRows = paging::PagedRows<answers::CommunityPost>;
using SharedPosts = std::shared_ptr<PostRows>;

// The post a detail screen shows: the list's posts and the post's index in them.
struct OpenedPost {
    SharedPosts posts;
    std::size_t index = 0;
    const answers::CommunityPost* post() const {
        return posts && index < posts->rows().size() ? &posts->rows()[index] : nullptr;
    }
};

}  // namespace community
