/*
 * Turns parsed JSON answers into structs of strings. Readers of a whole result take its first
 * record or walk the list, and readers of one element go straight to its fields. Underneath,
 * fieldText renders a value of any type as text, textOrNumber gives "" for other types, and
 * textOnly takes strings and leaves the rest absent. The helper chosen for a field therefore
 * decides whether a number or a null shows up as text, as "" or not at all. Nothing is kept
 * between calls, so their order is free.
 */
#include "App/Backend/Answers.h"

namespace answers {

namespace json = platform::json;
using platform::Json;

namespace {
// The tests run in this order because indexing an empty array is not allowed. The pointer aims
// into `result` and is good only as long as `result` lives.
const Json* firstRecord(const Json& result) {
    return result.is_array() && !result.empty() && result[0].is_object() ? &result[0] : nullptr;
}
std::string textOrNumber(const Json& object, std::string_view key) {
    const Json* value = json::value(object, key);
    return value ? json::asString(*value).value_or("") : std::string();
}
// Only a text; a number or anything else is absent.
std::optional<std::string> textOnly(const Json& object, std::string_view key) {
    const Json* value = json::value(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}
}  // namespace

std::string fieldText(const Json& object, std::string_view key, std::string_view absent) {
    // A key whose value is null counts as present: it gives "<null>", not `absent`.
    const Json* value = json::value(object, key);
    return value ? json::describe(*value) : std::string(absent);
}

std::optional<LoginRecord> login(const Json& result) {
    // Only an empty or missing list is refused here. A first element that is no object, as in [7],
    // still gives a record, with every field "".
    if (!result.is_array() || result.empty()) return std::nullopt;
    const Json& a = result[0];
    // Filled by position in the order LoginRecord declares its fields. All of them are strings, so
    // a swapped pair would still compile.
    return LoginRecord{fieldText(a, "power"),        fieldText(a, "user_id"),      fieldText(a, "password"),
                       fieldText(a, "school_id"),    fieldText(a, "school_name"),  fieldText(a, "class_id"),
                       fieldText(a, "class_name"),   fieldText(a, "logo"),         fieldText(a, "student_name"),
                       fieldText(a, "student_sex"),  fieldText(a, "student_birthday")};
}

std::vector<Branch> branches(const Json& result) {
    std::vector<Branch> list;
    if (!result.is_array()) return list;
    // Each element gives a row, even a malformed one, so row numbers match those of `result`.
    // {"id":[1]} becomes a branch with two empty texts.
    for (const auto& branch : result) list.push_back({textOrNumber(branch, "kind_name"), textOrNumber(branch, "id")});
    return list;
}

MailBooks mailBooks(const Json& result) {
    MailBooks books;
    if (const Json* first = firstRecord(result)) {
        // The value is copied, so the books do not depend on `result` afterwards. A missing key
        // leaves its book unset.
        if (const Json* v = json::value(*first, "student")) books.student = *v;
        if (const Json* v = json::value(*first, "teacher")) books.teacher = *v;
    }
    return books;
}

std::vector<Slide> slides(const Json& result) {
    std::vector<Slide> list;
    if (!result.is_array()) return list;
    for (const auto& slide : result)
        list.push_back({json::string(slide, "pic_url").value_or(""), json::string(slide, "title").value_or("")});
    return list;
}

std::optional<NoticeCard> newestNotice(const Json& result) {
    const Json* first = firstRecord(result);
    if (!first) return std::nullopt;
    // "(null)" stands for a missing key; a null value would read "<null>".
    return NoticeCard{fieldText(*first, "title", "(null)"), fieldText(*first, "thistime", "(null)"),
                      fieldText(*first, "content", "(null)")};
}

std::string tabPage(const Json& result) {
    // No object test is needed, because fieldText treats any other value as lacking the key: []
    // and [7] both end as "(null)".
    const Json* first = result.is_array() && !result.empty() ? &result[0] : nullptr;
    return first ? fieldText(*first, "content", "(null)") : "(null)";
}

PlatformNotice platformNotice(const Json& element) {
    return {fieldText(element, "title"), fieldText(element, "content"), fieldText(element, "thistime")};
}

Notice notice(const Json& element) {
    return {fieldText(element, "id"),
            fieldText(element, "power"),
            fieldText(element, "title"),
            fieldText(element, "content"),
            fieldText(element, "tfrom"),
            textOnly(element, "student_name"),
            textOnly(element, "thistime"),
            textOnly(element, "files")};
}

LoadConfig loadConfig(const Json& result) {
    const Json* first = result.is_array() && !result.empty() ? &result[0] : nullptr;
    if (!first) return {};
    return {textOrNumber(*first, "telephone"), textOrNumber(*first, "serverIp"), textOrNumber(*first, "welcomePic")};
}

Instruction instruction(const Json& element) {
    // Positional again, with `replies` left empty at the end for the loop below to fill.
    Instruction item{fieldText(element, "id"),
                     fieldText(element, "content"),
                     fieldText(element, "tfrom"),
                     textOnly(element, "thistime"),
                     textOnly(element, "logo"),
                     textOnly(element, "student_name"),
                     textOnly(element, "files"),
                     {}};
    // A missing "rezhutuo", or one that is not a list, leaves the replies empty.
    if (const auto* replies = platform::json::array(element, "rezhutuo")) {
        for (const auto& reply : *replies)
            item.replies.push_back({textOnly(reply, "rlogo"), textOnly(reply, "files"), fieldText(reply, "content")});
    }
    return item;
}

namespace {
// Gives "" when the list is missing, is not a list or is empty, and also when its first photo has
// no "pic_url".
std::string firstPhoto(const Json& element) {
    const auto* photos = platform::json::array(element, "listClassAlbum");
    return photos && !photos->empty() ? fieldText((*photos)[0], "pic_url") : std::string();
}
}  // namespace

Album listedAlbum(const Json& element) {
    const auto name = fieldText(element, "name");
    return {fieldText(element, "cid"), name, name, firstPhoto(element)};
}

Album childAlbum(const Json& element) {
    const auto name = fieldText(element, "name");
    return {fieldText(element, "id"), name, name, fieldText(element, "pic_url")};
}

Album ownChildAlbum(const Json& element, const std::string& childName) {
    // The presence of "cid" picks both the id and the title. With childName "B",
    // {"aid":"k5","name":"A"} gives id "k5", name "A", title "B"; with "cid" in place of "aid" the
    // title would be "A". For the cover, an empty "listClassAlbum" still counts as a list, so it
    // gives "" and "pic_url" is not consulted.
    const bool hasCid = json::value(element, "cid") != nullptr;
    const auto name = fieldText(element, "name", childName);
    return {hasCid ? fieldText(element, "cid") : fieldText(element, "aid"), name, hasCid ? name : childName,
            platform::json::array(element, "listClassAlbum") ? firstPhoto(element) : fieldText(element, "pic_url")};
}

AlbumPhoto albumPhoto(const Json& element) { return {fieldText(element, "id"), fieldText(element, "pic_url")}; }

Letter letter(const Json& element) {
    return {fieldText(element, "id"), fieldText(element, "content"), textOnly(element, "student_name"),
            textOnly(element, "thistime"), textOnly(element, "files")};
}
namespace {
// Reads what both boards share. The author's name and the comment count sit under different keys
// on each board, so the caller passes those keys and then adds the fields of its own board.
CommunityPost communityPost(const Json& element, std::string_view nameKey, std::string_view commentsKey) {
    CommunityPost post;
    post.id = fieldText(element, "id");
    post.user_id = fieldText(element, "user_id");
    post.logo = fieldText(element, "logo");
    post.content = fieldText(element, "content");
    post.praise = fieldText(element, "praise");
    post.comments = fieldText(element, commentsKey);
    post.name = textOnly(element, nameKey);
    post.thistime = textOnly(element, "thistime");
    return post;
}
CommunityComment communityComment(const Json& element, std::string_view nameKey) {
    return {fieldText(element, "logo"), fieldText(element, nameKey), fieldText(element, "thistime"),
            fieldText(element, "content")};
}
}  // namespace

CommunityPost saying(const Json& element) {
    auto post = communityPost(element, "student_name", "contentcount");
    post.area = textOnly(element, "area");
    post.file = fieldText(element, "file");
    return post;
}

CommunityPost swapPost(const Json& element) {
    auto post = communityPost(element, "user_name", "cou");
    post.pic_url = textOnly(element, "pic_url");
    const Json* views = json::value(element, "view_count");
    // Null is filtered out first, since describe would turn it into the text "<null>".
    if (views && !views->is_null()) post.view_count = json::describe(*views);
    return post;
}

std::vector<std::string> swapPictures(const CommunityPost& post) {
    std::vector<std::string> pictures;
    if (!post.pic_url || post.pic_url->rfind("http", 0) != 0) return pictures;
    std::size_t start = 0;
    while (true) {
        const auto bar = post.pic_url->find('|', start);
        pictures.push_back(post.pic_url->substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return pictures;
}

CommunityComment sayingComment(const Json& element) { return communityComment(element, "student_name"); }
CommunityComment swapComment(const Json& element) { return communityComment(element, "user_name"); }

ForumArticle forumArticle(const Json& element) { return {fieldText(element, "id"), fieldText(element, "title")}; }

std::optional<std::vector<std::string>> uploadedFiles(const Json& answer) {
    if (!answer.is_array()) return std::nullopt;
    std::vector<std::string> urls;
    // An entry without a text keeps its place, so later addresses do not shift. An empty list
    // gives an empty vector, not nullopt.
    for (const auto& element : answer) urls.push_back(textOnly(element, "fileurl").value_or(""));
    return urls;
}

std::optional<std::string> helpContent(const Json& result) {
    const Json* first = firstRecord(result);
    return first ? textOnly(*first, "content") : std::nullopt;
}

}  // namespace answers
