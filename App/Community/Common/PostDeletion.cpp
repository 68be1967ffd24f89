/*
 * Holds the shared steps of deleting a post: the ownership test, the request, which the caller
 * sends, and the reading of its answer.
 */
#include "App/Community/Common/PostDeletion.h"

#include "App/Backend/Hfb.h"
#include "App/Kit/AppKeys.h"
#include "App/UIHelpers/ToastBar.h"
#include "Platform/Core/UserDefaults.h"

namespace community {

bool isOwnPost(const answers::CommunityPost& post) {
    const auto user = platform::UserDefaults::standard()->stringForKey(userDefault::user_id);
    // With nobody signed in, or an empty stored id, no post counts as own, not even one whose
    // `user_id` is empty.
    return user && !user->empty() && post.user_id == *user;
}

backend::BackendCall deletionCall(std::string action, const std::string& postId) {
    return {.action = std::move(action),
            .parameters = {{"hfb", backend::makeHfbIdList(postId)}},
            .failure = backend::FailureForm::toast,
            .failureText = kNotDeletedToast,
            .showHud = false};
}

bool announceDeletion(const backend::BackendAnswer& answer) {
    // Any message other than exactly "Success" counts as not deleted.
    const bool deleted = answer.msg == "Success";
    showLogoToastBar(deleted ? kDeletedToast : kNotDeletedToast);
    return deleted;
}

}  // namespace community
