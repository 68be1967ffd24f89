// The family community: kids' sayings with comments and likes, the swap board with views,
// likes and comments, and the parenting forum's articles. Posts are listed newest first;
// only the author deletes a post, and its comments go with it.
#include <algorithm>

#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// The two boards differ only in their names.
struct Board {
    const char* posts;       // the state's list of posts
    const char* comments;    // the state's list of comments
    const char* postKey;     // a comment's post id
    const char* authorName;  // the name field of posts and comments
    // The key under which shown() puts the count into the row it sends; newPost() stores no such
    // field.
    const char* commentCount;
};
constexpr Board kSayings{"sayings", "sayingComments", "q_id", "student_name", "contentcount"};
constexpr Board kSwapBoard{"swapPosts", "swapComments", "id", "user_name", "cou"};

// Hands out a pointer into the state's own list, so a change made through it is a change to the
// stored post. Don't keep it across an insert into or erase from that list. An empty id finds
// nothing, and callers treat null as a refusal.
Json* findPost(ActionContext& c, const Board& board, const std::string& id) {
    if (id.empty()) return nullptr;
    for (auto& post : list(c.data, board.posts))
        if (text(post, "id") == id) return &post;
    return nullptr;
}

// Counts afresh from the comment list for each row shown, so there is no stored counter to keep in
// step when comments are added or go with their post. Comments of both boards hold their post's id
// under "post", whatever name the request used for it.
std::size_t commentCount(ActionContext& c, const Board& board, const std::string& id) {
    const auto& comments = list(c.data, board.comments);
    return std::size_t(std::count_if(comments.begin(), comments.end(),
                                     [&](const Json& comment) { return text(comment, "post") == id; }));
}

// A post as the lists show it: with its comment count, numbers as texts.
Json shown(ActionContext& c, const Board& board, const Json& post) {
    // Work on a copy, or the count would be written into the state and grow stale there.
    Json row = post;
    row[board.commentCount] = std::to_string(commentCount(c, board, text(post, "id")));
    return row;
}

// A number that can't be read counts as 0, so sorting and raising also work on a post that lacks
// the field. raise() puts the sum back as text, the form newPost() gives these fields.
std::int64_t count(const Json& post, const char* key) { return pj::integer(post, key).value_or(0); }
void raise(Json& post, const char* key) { post[key] = std::to_string(count(post, key) + 1); }

// Only "mine" and "hottest" are tested for; "newest" or any other word leaves the rows in stored
// order, which is newest first because publish() inserts at the front.
Json posts(ActionContext& c, const Board& board, const std::string& typ) {
    Json rows = Json::array();
    for (const auto& post : list(c.data, board.posts)) {
        if (typ == "mine" && text(post, "user_id") != c.user) continue;
        rows.push_back(shown(c, board, post));
    }
    // A stable sort keeps the newer post first among equals: praise 3, 5, 3 becomes 5, 3, 3 with
    // the two 3s in their old order. Comparing through count() matters, since as texts "10" would
    // sort before "9".
    if (typ == "hottest") {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Json& a, const Json& b) { return count(a, "praise") > count(b, "praise"); });
    }
    // Page last: the page has to be cut from the filtered and sorted rows, not sorted within
    // itself.
    return ok(c.page(rows));
}

// Removes the caller's own post and then its comments. An unknown id, a caller who isn't logged in
// and someone else's post all get the same answer.
Json removePost(ActionContext& c, const Board& board) {
    const auto id = c.hfbListedId();
    auto& rows = list(c.data, board.posts);
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Json& post) { return text(post, "id") == id; });
    // The order of the tests matters: `it` may be read only after the comparison with end().
    if (id.empty() || it == rows.end() || !c.authenticated() || text(*it, "user_id") != c.user) return refused("Failure");
    rows.erase(it);
    // `it` is no longer valid here, but `id` is a separate value and still finds the comments.
    auto& comments = list(c.data, board.comments);
    comments.erase(std::remove_if(comments.begin(), comments.end(),
                                  [&](const Json& comment) { return text(comment, "post") == id; }),
                   comments.end());
    return ok();
}

// An unknown post id gives an empty list, not a refusal.
Json comments(ActionContext& c, const Board& board) {
    const auto id = c.param("aid");
    Json rows = Json::array();
    for (const auto& comment : list(c.data, board.comments)) {
        if (text(comment, "post") != id) continue;
        Json row = comment;
        // The link to the post serves the state only; it is dropped from the copy, so the stored
        // comment keeps it.
        row.erase("post");
        rows.push_back(row);
    }
    return ok(c.page(rows));
}

// The post's id arrives under the board's own key, "q_id" for sayings and "id" for the swap board,
// and is stored as "post".
Json addComment(ActionContext& c, const Board& board) {
    auto record = c.hfbRecord();
    const auto id = text(record, board.postKey);
    // These tests come before anything is stored: the account is dereferenced below, and a comment
    // must belong to an existing post to be listed or deleted with it.
    if (!c.authenticated() || record.is_null() || text(record, "content").empty() || !findPost(c, board, id))
        return refused("Failure");
    auto& rows = list(c.data, board.comments);
    rows.insert(rows.begin(), Json{{"post", id},
                                   {"logo", text(*c.account, "logo")},
                                   {board.authorName, text(*c.account, "student_name")},
                                   {"thistime", nowText()},
                                   {"content", text(record, "content")},
                                   {"user_id", c.user}});
    return ok();
}

// Builds the fields both boards share; the caller adds its own before publish(). It dereferences
// the account, so call it only after authenticated() has passed.
Json newPost(ActionContext& c, const Board& board) {
    return {{"id", c.newId()},
            {"user_id", c.user},
            {"logo", text(*c.account, "logo")},
            {board.authorName, text(*c.account, "student_name")},
            {"thistime", nowText()},
            {"praise", "0"}};
}

// Inserting at the front is what keeps the lists newest first; nothing sorts them by time.
void publish(ActionContext& c, const Board& board, Json post) {
    auto& rows = list(c.data, board.posts);
    rows.insert(rows.begin(), std::move(post));
}

// Kids' sayings: one picture each, with the saying over it.
Json addSaying(ActionContext& c) {
    auto record = c.hfbRecord();
    // The picture is required, while the saying itself may be empty.
    if (!c.authenticated() || record.is_null() || text(record, "file").empty()) return refused("Failure");
    Json post = newPost(c, kSayings);
    post["content"] = text(record, "content");
    post["file"] = text(record, "file");
    post["area"] = text(record, "area");
    publish(c, kSayings, std::move(post));
    return ok();
}

Json likeSaying(ActionContext& c) {
    // This is the stored post, not a copy, so raise() below changes the state directly.
    Json* post = findPost(c, kSayings, c.param("pid"));
    if (!c.authenticated() || !post) return refused("Failure");
    raise(*post, "praise");
    return ok();
}

// Swap-board posts: a text with up to two pictures, "|"-joined.
Json addSwapPost(ActionContext& c) {
    auto record = c.hfbRecord();
    if (!c.authenticated() || record.is_null() || text(record, "content").empty()) return refused("Failure");
    Json post = newPost(c, kSwapBoard);
    post["content"] = text(record, "content");
    post["pic_url"] = text(record, "pic_url");
    // Sayings have no such field; on this board markSwapPost() raises it.
    post["view_count"] = "0";
    publish(c, kSwapBoard, std::move(post));
    return ok();
}

// A view ("1") or a like ("2") of a swap-board post.
Json markSwapPost(ActionContext& c) {
    auto record = c.hfbRecord();
    Json* post = findPost(c, kSwapBoard, text(record, "id"));
    const auto type = text(record, "type");
    // Other types are refused here, so below anything but "1" can only be "2".
    if (!c.authenticated() || !post || (type != "1" && type != "2")) return refused("Failure");
    raise(*post, type == "1" ? "view_count" : "praise");
    return ok();
}

Json forum(ActionContext& c) {
    Json rows = Json::array();
    // Only id and title go out; an article's other fields stay in the state.
    for (const auto& article : list(c.data, "forum")) rows.push_back({{"id", text(article, "id")}, {"title", text(article, "title")}});
    return ok(c.page(rows));
}

}  // namespace

void registerCommunityActions(ActionTable& table) {
    table.emplace("getQiuShi", [](ActionContext& c) {
        // "2" asks for the hottest, "3" for the caller's own, and a missing or other value for the
        // newest.
        const auto typ = c.param("typ");
        return posts(c, kSayings, typ == "2" ? "hottest" : typ == "3" ? "mine" : "newest");
    });
    table.emplace("deleteQiuShi", [](ActionContext& c) { return removePost(c, kSayings); });
    table.emplace("getReQiuShi", [](ActionContext& c) { return comments(c, kSayings); });
    table.emplace("addReQiuShi", [](ActionContext& c) { return addComment(c, kSayings); });
    table.emplace("updateQiuShiPraise", likeSaying);
    table.emplace("addQiuShi", addSaying);
    // The codes differ from those of the sayings: here "1" asks for the caller's own posts.
    table.emplace("getHuanBa", [](ActionContext& c) { return posts(c, kSwapBoard, c.param("typ") == "1" ? "mine" : "newest"); });
    table.emplace("addHuanBaMu", markSwapPost);
    table.emplace("getReHuanBa", [](ActionContext& c) { return comments(c, kSwapBoard); });
    table.emplace("addReHuanBa", [](ActionContext& c) { return addComment(c, kSwapBoard); });
    table.emplace("delHuanBa", [](ActionContext& c) { return removePost(c, kSwapBoard); });
    table.emplace("addHuanHuanBa", addSwapPost);
    table.emplace("getYuErBa", forum);
}

}  // namespace backendsim
