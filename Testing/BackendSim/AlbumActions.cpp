// Albums and their photos: class albums (`typ` "2", of one class), campus albums ("3", of the
// school) and each child's own album ("1", one per parent account with a child). Everyone of the
// school sees the campus albums; a class's albums and its children's albums are seen by the
// school's staff and by the class's parents (a parent sees only the own child's album). Only a
// teacher changes anything: the own class's albums and children's albums, and the campus albums.
// What the requester may do follows the account, never the request's own class or school keys.
#include <algorithm>

#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

constexpr const char* kAlbums = "albums";
constexpr const char* kPhotos = "albumPhotos";
constexpr const char* kChildAlbumPrefix = "k";

// An album as the rules see it; children's albums are made from the parent accounts.
struct Album {
    std::string id, typ, school, klass, student, name;
};

std::vector<Album> childAlbums(const Json& data) {
    std::vector<Album> albums;
    if (!data.contains("accounts") || !data["accounts"].is_array()) return albums;
    for (const auto& account : data["accounts"]) {
        const auto student = text(account, "student_id");
        if (text(account, "power") != "0" || student.empty()) continue;
        albums.push_back({kChildAlbumPrefix + student, "1", text(account, "school_id"), text(account, "class_id"),
                          student, text(account, "student_name")});
    }
    return albums;
}

std::optional<Album> findAlbum(const Json& data, const std::string& id) {
    if (id.empty()) return std::nullopt;
    for (const auto& album : childAlbums(data))
        if (album.id == id) return album;
    if (!data.contains(kAlbums) || !data[kAlbums].is_array()) return std::nullopt;
    for (const auto& entry : data[kAlbums]) {
        if (text(entry, "cid") != id) continue;
        return Album{id, text(entry, "typ"), text(entry, "school_id"), text(entry, "class_id"), "", text(entry, "name")};
    }
    return std::nullopt;
}

std::string accountSchool(const Json& account) { return text(account, "school_id"); }
std::string accountClass(const Json& account) { return text(account, "class_id"); }

bool mayRead(const Json& account, const Album& album) {
    if (accountSchool(account) != album.school) return false;
    const auto power = text(account, "power");
    if (power == "1" || power == "2" || album.typ == "3") return true;
    if (album.typ == "1") return text(account, "student_id") == album.student;
    return accountClass(account) == album.klass;
}

bool mayChange(const Json& account, const Album& album) {
    if (text(account, "power") != "1" || accountSchool(account) != album.school) return false;
    return album.typ == "3" || accountClass(account) == album.klass;
}

Json albumPhotos(Json& data, const std::string& id) {
    Json photos = Json::array();
    for (const auto& photo : list(data, kPhotos))
        if (text(photo, "album") == id) photos.push_back({{"id", text(photo, "id")}, {"pic_url", text(photo, "pic_url")}});
    return photos;
}

std::string cover(Json& data, const std::string& id) {
    const auto photos = albumPhotos(data, id);
    return photos.empty() ? std::string() : text(photos[0], "pic_url");
}

// Class or campus albums, newest first, with their photos.
Json listedAlbums(ActionContext& c, const std::string& typ, const std::string& klass) {
    Json rows = Json::array();
    for (const auto& entry : list(c.data, kAlbums)) {
        if (text(entry, "typ") != typ || text(entry, "school_id") != accountSchool(*c.account)) continue;
        if (typ == "2" && text(entry, "class_id") != klass) continue;
        const auto id = text(entry, "cid");
        rows.push_back({{"cid", id}, {"name", text(entry, "name")}, {"listClassAlbum", albumPhotos(c.data, id)}});
    }
    return rows;
}

// `typ` "1": a parent's own child's album (`aid`, `pic_url`, `name`); a teacher's class's
// children's albums (`id`, `name`, `pic_url`); nothing for the head.
Json childrensAlbums(ActionContext& c) {
    Json rows = Json::array();
    const auto power = text(*c.account, "power");
    for (const auto& album : childAlbums(c.data)) {
        if (power == "0" && album.student == text(*c.account, "student_id")) {
            rows.push_back({{"aid", album.id}, {"name", album.name}, {"pic_url", cover(c.data, album.id)}});
        } else if (power == "1" && album.klass == accountClass(*c.account) && album.school == accountSchool(*c.account)) {
            rows.push_back({{"id", album.id}, {"name", album.name}, {"pic_url", cover(c.data, album.id)}});
        }
    }
    return rows;
}

Json classAlbums(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    const auto typ = c.param("typ");
    if (typ == "1") return ok(c.withBase(childrensAlbums(c)));
    if (typ == "3") return ok(c.withBase(listedAlbums(c, "3", "")));
    if (typ != "2") return refused("Failure");
    // A parent's class is the account's own; staff name the class.
    const bool parent = text(*c.account, "power") == "0";
    return ok(c.withBase(listedAlbums(c, "2", parent ? accountClass(*c.account) : c.param("cid"))));
}

Json addAlbum(ActionContext& c) {
    if (!c.authenticated() || text(*c.account, "power") != "1") return refused("NoPermission");
    const auto typ = c.param("typ");
    const auto name = c.param("anm");
    if ((typ != "2" && typ != "3") || name.empty()) return refused("Failure");
    auto& albums = list(c.data, kAlbums);
    albums.insert(albums.begin(), Json{{"cid", c.newId()},
                                       {"typ", typ},
                                       {"school_id", accountSchool(*c.account)},
                                       {"class_id", typ == "2" ? accountClass(*c.account) : ""},
                                       {"name", name}});
    return ok();
}

Json removeAlbum(ActionContext& c) {
    const auto id = c.hfbListedId();
    const auto album = findAlbum(c.data, id);
    // A child's own album goes with the child, never on its own.
    if (!album || album->typ == "1") return refused("Failure");
    if (!c.authenticated() || !mayChange(*c.account, *album)) return refused("NoPermission");
    auto& albums = list(c.data, kAlbums);
    albums.erase(std::remove_if(albums.begin(), albums.end(), [&](const Json& e) { return text(e, "cid") == id; }),
                 albums.end());
    auto& photos = list(c.data, kPhotos);
    photos.erase(std::remove_if(photos.begin(), photos.end(), [&](const Json& e) { return text(e, "album") == id; }),
                 photos.end());
    return ok();
}

Json photosOfAlbum(ActionContext& c) {
    if (!c.authenticated()) return refused("Failure");
    const auto album = findAlbum(c.data, c.param("aid"));
    if (!album) return refused("Failure");
    if (!mayRead(*c.account, *album)) return refused("NoPermission");
    return ok(c.page(albumPhotos(c.data, album->id)));
}

Json removePhoto(ActionContext& c) {
    const auto id = c.hfbListedId();
    auto& photos = list(c.data, kPhotos);
    auto photo = std::find_if(photos.begin(), photos.end(), [&](const Json& e) { return !id.empty() && text(e, "id") == id; });
    if (photo == photos.end()) return refused("Failure");
    const auto album = findAlbum(c.data, text(*photo, "album"));
    if (!c.authenticated() || !album || !mayChange(*c.account, *album)) return refused("NoPermission");
    photos.erase(photo);
    return ok();
}

}  // namespace

Json storeAlbumPhotos(Json& data, const Parameters& fields, const std::vector<std::string>& pictureUrls,
                      const std::function<std::string()>& newId) {
    const auto album = findAlbum(data, find(fields, "album_id").value_or(""));
    if (!album || pictureUrls.empty()) return refused("Failure");
    const Json* teacher = nullptr;
    for (const auto& account : list(data, "accounts"))
        if (text(account, "user_id") == find(fields, "register_name").value_or("")) teacher = &account;
    if (!teacher || !mayChange(*teacher, *album)) return refused("NoPermission");
    // Newest first, each upload in the order of its parts.
    auto& photos = list(data, kPhotos);
    std::size_t at = 0;
    for (const auto& url : pictureUrls) {
        photos.insert(photos.begin() + std::ptrdiff_t(at++), Json{{"id", newId()},
                                                                  {"album", album->id},
                                                                  {"pic_url", url},
                                                                  {"class_id", find(fields, "class_id").value_or("")}});
    }
    return ok();
}

void registerAlbumActions(ActionTable& table) {
    table.emplace("getClassAlbums", classAlbums);
    table.emplace("addClassAlbum", addAlbum);
    table.emplace("deleteAlbum", removeAlbum);
    table.emplace("getClassAlbum", photosOfAlbum);
    table.emplace("deleteClassAlbum", removePhoto);
}

}  // namespace backendsim
