#pragma once
// Typed readings of the backend's answers, one per action. They are pure: a value of the
// wrong type, a missing key or a list where an object belongs reads as absent, never as a
// failure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Json.h"

namespace answers {

// The "%@" text of a field (platform::json::describe), `absent` when the key is missing or
// `object` is no dictionary.
std::string fieldText(const platform::Json& object, std::string_view key, std::string_view absent = "");

// `getLogin`: the first record of `result`; nothing when `result` has none (a refusal).
struct LoginRecord {
    std::string power, user_id, password, school_id, school_name, class_id, class_name;
    std::string logo, student_name, student_sex, student_birthday;
};
std::optional<LoginRecord> login(const platform::Json& result);

// `getSchoolIds`: the branches of a several-branch account, as the branch picker lists them.
struct Branch {
    std::string kind_name;  // empty when absent
    std::string id;         // a text or a number, as text; empty otherwise
};
std::vector<Branch> branches(const platform::Json& result);

// `getMailList`: the class address books of the first record, each as it came.
struct MailBooks {
    std::optional<platform::Json> student;
    std::optional<platform::Json> teacher;
};
MailBooks mailBooks(const platform::Json& result);

// `getHomeSlides`: one slide per element; texts only, empty otherwise.
struct Slide {
    std::string pic_url, title;
};
std::vector<Slide> slides(const platform::Json& result);

// `getNotices` for the home card: the newest notice, its fields "(null)" when absent.
struct NoticeCard {
    std::string title, thistime, content;
};
std::optional<NoticeCard> newestNotice(const platform::Json& result);

// `getKindInfo`, `getTeachersShowInfo`, `getKindScenery`: the first record's `content`,
// "(null)" when absent.
std::string tabPage(const platform::Json& result);

// `getNotices` with `typ` "2": one platform notice; fields empty when absent.
struct PlatformNotice {
    std::string title, content, thistime;
};
PlatformNotice platformNotice(const platform::Json& element);

// `getTongZhi` and `getZuoYe`: one notice or homework item (homework has no `power`). The texts the list shows only when they are
// texts are optional.
struct Notice {
    std::string id, power, title, content, tfrom;
    std::optional<std::string> student_name, thistime, files;
};
Notice notice(const platform::Json& element);

// `getLoadConfig`: the first record's texts (numbers as their text); empty when absent.
struct LoadConfig {
    std::string telephone, serverIp, welcomePic;
};
LoadConfig loadConfig(const platform::Json& result);

// `getZhuTuo`: one parent's instruction with the replies under it, in their order.
struct InstructionReply {
    std::optional<std::string> rlogo, files;
    std::string content;  // "%@" of the value
};
struct Instruction {
    std::string id, content, tfrom;
    std::optional<std::string> thistime, logo, student_name, files;
    std::vector<InstructionReply> replies;
};
Instruction instruction(const platform::Json& element);

// `getXinXiang`: one letter to the head.
struct Letter {
    std::string id, content;
    std::optional<std::string> student_name, thistime, files;
};
Letter letter(const platform::Json& element);
// `getQiuShi` (kids' sayings) and `getHuanBa` (swap board): one post of a community board.
// Texts a card shows only when they are texts are optional; counts are "%@" texts.
struct CommunityPost {
    std::string id, user_id, logo, content, praise, comments;
    std::optional<std::string> name, thistime;
    std::optional<std::string> area;        // sayings
    std::string file;                       // sayings: the one picture
    std::optional<std::string> pic_url;     // swap board: pictures joined with "|"
    std::optional<std::string> view_count;  // swap board: absent or null gives nothing
};
CommunityPost saying(const platform::Json& element);
CommunityPost swapPost(const platform::Json& element);
// The swap-board post's picture addresses, when `pic_url` begins with "http".
std::vector<std::string> swapPictures(const CommunityPost& post);

// `getReQiuShi`, `getReHuanBa`: one comment; fields empty when absent.
struct CommunityComment {
    std::string logo, name, thistime, content;
};
CommunityComment sayingComment(const platform::Json& element);
CommunityComment swapComment(const platform::Json& element);

// `getYuErBa`: one article of the parenting forum.
struct ForumArticle {
    std::string id, title;
};
ForumArticle forumArticle(const platform::Json& element);
// `getClassAlbums`: one album of a list. `id` is what opens it, `name` its label, `title` the
// photos screen's title; `cover` is "" while it has no photo.
struct Album {
    std::string id, name, title, cover;
};
// A class or campus album (`typ` "2", "3"): `cid`, `name`, the first photo of `listClassAlbum`.
Album listedAlbum(const platform::Json& element);
// A child's album of a teacher's strip (`typ` "1"): `id`, `name`, `pic_url`.
Album childAlbum(const platform::Json& element);
// A parent's own child's album (`typ` "1"): `cid`, else `aid`; the first photo of
// `listClassAlbum`, else `pic_url`; without `name` the child's name labels it, and without
// `cid` the child's name is its title.
Album ownChildAlbum(const platform::Json& element, const std::string& childName);

// `getClassAlbum`: one photo of an album.
struct AlbumPhoto {
    std::string id, pic_url;
};
AlbumPhoto albumPhoto(const platform::Json& element);

// The upload's answer: each record's `fileurl` in order ("" when it is not a text); nothing
// when the answer is not a list.
std::optional<std::vector<std::string>> uploadedFiles(const platform::Json& answer);

// `getHelpAndFeedback`: the first record's `content` when it is a text.
std::optional<std::string> helpContent(const platform::Json& result);

}  // namespace answers
