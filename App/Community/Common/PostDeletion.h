#pragma once
// Deleting one of the user's own posts: who may (the post's `user_id` is the signed-in user's),
// the request (`hfb` "[id]", no HUD, a failed transfer toasts "信息未删除") and its toasts.

#include <string>

#include "App/Backend/Answers.h"
#include "App/Backend/BackendRequest.h"

namespace community {

inline constexpr const char* kDeletedToast = "信息已删除";
inline constexpr const char* kNotDeletedToast = "信息未删除";

bool isOwnPost(const answers::CommunityPost& post);
backend::BackendCall deletionCall(std::string action, const std::string& postId);
// Toasts the outcome; true when the backend deleted the post.
bool announceDeletion(const backend::BackendAnswer& answer);

}  // namespace community
