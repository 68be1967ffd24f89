#include "Testing/BackendSim/BackendState.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Platform/Core/Dates.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

constexpr std::array<std::string_view, 4> kExempt = {"getLogin", "getSchoolIds", "getHelpAndFeedback",
                                                    "updatePassword"};

Json ok(Json result = Json::array()) { return {{"msg", "Success"}, {"result", std::move(result)}}; }
Json refused(std::string msg) { return {{"msg", std::move(msg)}, {"result", Json::array()}}; }

std::string param(const Parameters& parameters, std::string_view key) {
    return find(parameters, key).value_or("");
}

// The one record of an `hfb` parameter; null when it is not an array holding an object.
Json hfbRecord(const Parameters& parameters) {
    auto parsed = pj::parse(param(parameters, "hfb"));
    if (!parsed || !parsed->is_array() || parsed->empty() || !(*parsed)[0].is_object()) return nullptr;
    return (*parsed)[0];
}

std::string text(const Json& object, std::string_view key) { return pj::string(object, key).value_or(""); }

std::string now() { return platform::formatDate(platform::Date::now(), "yyyy-MM-dd HH:mm:ss"); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

Json& list(Json& data, const char* key) {
    if (!data[key].is_array()) data[key] = Json::array();
    return data[key];
}

}  // namespace

BackendState::BackendState(Json seed) : data_(std::move(seed)) {
    if (!data_.is_object()) throw std::runtime_error("the backend seed is not a JSON dictionary");
    if (!data_["sessions"].is_object()) data_["sessions"] = Json::object();
}

BackendState::BackendState(BackendState&& other) {
    std::lock_guard lock(other.mutex_);
    data_ = std::move(other.data_);
    baseUrl_ = std::move(other.baseUrl_);
    pageSize_ = other.pageSize_;
    nextId_ = other.nextId_;
}

BackendState BackendState::fromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read the backend seed " + path);
    std::stringstream content;
    content << file.rdbuf();
    auto seed = pj::parse(content.str());
    if (!seed) throw std::runtime_error("the backend seed " + path + " is not valid JSON");
    return BackendState(std::move(*seed));
}

void BackendState::setBaseUrl(const std::string& baseUrl) {
    std::lock_guard lock(mutex_);
    baseUrl_ = baseUrl;
}

std::string BackendState::baseUrl() const {
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

void BackendState::setPageSize(int size) {
    std::lock_guard lock(mutex_);
    pageSize_ = std::max(1, size);
}

void BackendState::takeOverSession(const std::string& userId) {
    std::lock_guard lock(mutex_);
    data_["sessions"][userId] = "(signed in elsewhere)";
}

bool BackendState::isSessionExempt(std::string_view action) {
    return std::find(kExempt.begin(), kExempt.end(), action) != kExempt.end();
}

Json BackendState::snapshot() const {
    std::lock_guard lock(mutex_);
    return data_;
}

Json BackendState::withBase(const Json& value) const {
    if (value.is_string()) {
        auto copy = value.get<std::string>();
        replaceAll(copy, "{base}", baseUrl_);
        return copy;
    }
    if (value.is_structured()) {
        Json copy = value;
        for (auto& element : copy) element = withBase(element);
        return copy;
    }
    return value;
}

Json BackendState::loadConfigAnswer() const {
    std::lock_guard lock(mutex_);
    Json config = data_.contains("config") ? withBase(data_["config"]) : Json::object();
    if (!config.contains("serverIp")) {
        auto host = baseUrl_.substr(baseUrl_.find("//") == std::string::npos ? 0 : baseUrl_.find("//") + 2);
        config["serverIp"] = host;
    }
    return ok(Json::array({config}));
}

const Json* BackendState::accountLocked(std::string_view userId) const {
    if (userId.empty()) return nullptr;
    const auto* accounts = pj::array(data_, "accounts");
    if (!accounts) return nullptr;
    for (const auto& account : *accounts) {
        if (text(account, "user_id") == userId) return &account;
    }
    return nullptr;
}

Json* BackendState::mutableAccountLocked(std::string_view userId) {
    return const_cast<Json*>(accountLocked(userId));
}

Json BackendState::page(const Json& rows, const Parameters& parameters) const {
    auto number = pj::parseDecimal(param(parameters, "cup")).value_or(1);
    // Pages past the rows (or absurd numbers) are empty.
    if (!(number >= 1) || number > 1e6) number = number > 1e6 ? 1e6 : 1;
    auto first = static_cast<std::size_t>(number - 1) * static_cast<std::size_t>(pageSize_);
    Json result = Json::array();
    for (std::size_t i = first; i < rows.size() && i < first + pageSize_; ++i) result.push_back(withBase(rows[i]));
    if (first + pageSize_ < rows.size()) result.push_back({{"info", "more"}});
    return result;
}

Json BackendState::answer(std::string_view action, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    auto user = param(parameters, "un");
    if (!user.empty() && !isSessionExempt(action)) {
        const auto* live = pj::value(data_["sessions"], user);
        if (live && live->is_string() && live->get<std::string>() != param(parameters, "us")) {
            return refused("UserStatusIsSame");
        }
    }
    return answerLocked(action, parameters);
}

Json BackendState::answerLocked(std::string_view action, const Parameters& parameters) {
    const auto user = param(parameters, "un");
    const Json* account = accountLocked(user);
    // Writes and personal reads need the account's own password.
    const bool authenticated = account && text(*account, "password") == param(parameters, "up");
    const std::string power = authenticated ? text(*account, "power") : "";
    const std::string school = param(parameters, "hi");
    const std::string klass = param(parameters, "li");

    if (action == "getLogin") {
        if (!authenticated) return ok();
        data_["sessions"][user] = param(parameters, "us");
        Json record = *account;
        return ok(Json::array({withBase(record)}));
    }
    if (action == "getSchoolIds") {
        if (!authenticated) return refused("Failure");
        const auto* branches = pj::value(data_["branches"], user);
        return ok(branches && branches->is_array() ? *branches : Json::array());
    }
    if (action == "getMailList") {
        if (!authenticated) return refused("Failure");
        Json students = Json::array(), teachers = Json::array();
        const bool wholeSchool = klass.empty() || klass == "0";
        for (const auto& other : list(data_, "accounts")) {
            bool inScope = wholeSchool ? text(other, "school_id") == school : text(other, "class_id") == klass;
            if (!inScope) continue;
            Json record = {{"user_id", text(other, "user_id")},
                           {"student_name", text(other, "student_name")},
                           {"class_name", text(other, "class_name")},
                           {"telephone", text(other, "telephone")},
                           {"logo", withBase(other.value("logo", ""))}};
            auto role = text(other, "power");
            if (role == "0") students.push_back(record);
            if (role == "1") teachers.push_back(record);
        }
        return ok(Json::array({{{"student", students}, {"teacher", teachers}}}));
    }
    if (action == "updateUserInfo") {
        auto record = hfbRecord(parameters);
        if (!authenticated || record.is_null()) return refused("Failure");
        (*mutableAccountLocked(user))["logo"] = text(record, "logo");
        return ok();
    }
    if (action == "updatePassword") {
        auto replacement = param(parameters, "rep");
        if (!authenticated || replacement.empty()) return refused("Failure");
        (*mutableAccountLocked(user))["password"] = replacement;
        return ok();
    }
    if (action == "upHelpAndFeedback") {
        auto record = hfbRecord(parameters);
        if (record.is_null()) return refused("Failure");
        list(data_, "feedback").push_back({{"user_id", user}, {"content", text(record, "content")}});
        return ok();
    }
    if (action == "getTongZhi") {
        Json rows = Json::array();
        for (const auto& notice : list(data_, "notices")) {
            if (school.empty() || text(notice, "school_id").empty() || text(notice, "school_id") == school) {
                rows.push_back(notice);
            }
        }
        return ok(page(rows, parameters));
    }
    if (action == "deleteTongZhi" || action == "deleteZuoYe") {
        const bool notice = action == "deleteTongZhi";
        auto id = param(parameters, notice ? "tzi" : "zyi");
        if (!notice && id.size() >= 2 && id.front() == '[' && id.back() == ']') id = id.substr(1, id.size() - 2);
        auto& rows = list(data_, notice ? "notices" : "homework");
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (text(*it, "id") != id) continue;
            // Only who published an item may delete it.
            if (!authenticated || text(*it, "tfrom") != user) return refused("Failure");
            rows.erase(it);
            return ok();
        }
        return refused("Failure");
    }
    if (action == "addTongZhi" || action == "addZuoYe") {
        const bool notice = action == "addTongZhi";
        auto record = hfbRecord(parameters);
        // Notices come from staff, homework from teachers.
        const bool allowed = notice ? (power == "1" || power == "2") : power == "1";
        if (!allowed || record.is_null()) return refused("NoPermission");
        Json item = {{"id", std::to_string(nextId_++)},
                     {"title", text(record, "title")},
                     {"content", text(record, "content")},
                     {"student_name", text(*account, "student_name")},
                     {"thistime", now()},
                     {"files", text(record, "files")},
                     {"tfrom", user}};
        if (notice) {
            item["power"] = power;
            item["school_id"] = school;
            item["sendto"] = record.value("sendto", Json::array());
        } else {
            item["class_id"] = klass;
        }
        auto& rows = list(data_, notice ? "notices" : "homework");
        rows.insert(rows.begin(), item);
        return ok();
    }
    if (action == "getClasses") {
        Json rows = Json::array();
        for (const auto& entry : list(data_, "classes")) {
            if (school.empty() || text(entry, "school_id") == school) {
                rows.push_back({{"class_name", text(entry, "class_name")}, {"id", text(entry, "id")}});
            }
        }
        return ok(rows);
    }
    if (action == "getZuoYe") {
        Json rows = Json::array();
        for (const auto& item : list(data_, "homework")) {
            if (text(item, "class_id") == klass) rows.push_back(item);
        }
        return ok(page(rows, parameters));
    }
    if (action == "getJiHuaInfo") {
        Json rows = Json::array();
        for (const auto& entry : list(data_, "plans")) {
            if (text(entry, "class_id") == klass) rows.push_back(entry);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Json& a, const Json& b) { return text(a, "type") < text(b, "type"); });
        return ok(rows);
    }
    if (action == "addJiHuaInfo") {
        auto record = hfbRecord(parameters);
        // Plans are written by staff only.
        if (!authenticated || power == "0" || record.is_null()) return refused("NoPermission");
        auto& rows = list(data_, "plans");
        Json entry = {{"type", text(record, "type")},
                      {"info", text(record, "info")},
                      {"school_id", text(record, "school_id")},
                      {"class_id", text(record, "class_id")}};
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Json& row) {
            return text(row, "type") == text(entry, "type") && text(row, "class_id") == text(entry, "class_id");
        });
        if (same != rows.end()) {
            *same = entry;
        } else {
            rows.push_back(entry);
        }
        return ok();
    }
    if (action == "getBlessing") {
        const auto* rows = pj::value(data_["blessings"], param(parameters, "aid"));
        return ok(page(rows && rows->is_array() ? *rows : Json::array(), parameters));
    }
    if (action == "updateBlessing") {
        auto record = hfbRecord(parameters);
        if (!authenticated || record.is_null()) return refused("Failure");
        if (!data_["blessings"].is_object()) data_["blessings"] = Json::object();
        auto& rows = data_["blessings"][text(record, "student_id")];
        if (!rows.is_array()) rows = Json::array();
        rows.insert(rows.begin(), Json{{"nick_name", text(record, "nick_name")},
                                       {"logo", text(*account, "logo")},
                                       {"thistime", now()},
                                       {"img", text(record, "img")},
                                       {"content", text(record, "content")}});
        return ok();
    }
    // The read-only actions answer what the seed holds: a result list, or a whole answer
    // object (for fields beside `result`). "getNotices:2" is getNotices with `typ` "2".
    const auto* reads = pj::object(data_, "reads");
    auto typ = param(parameters, "typ");
    const Json* entry = nullptr;
    if (reads && !typ.empty()) entry = pj::value(*reads, std::string(action) + ":" + typ);
    if (reads && !entry) entry = pj::value(*reads, action);
    if (!entry) return refused("UnknownAction");
    if (entry->is_object()) {
        Json whole = withBase(*entry);
        if (!whole.contains("msg")) whole["msg"] = "Success";
        return whole;
    }
    return ok(withBase(*entry));
}

}  // namespace backendsim
