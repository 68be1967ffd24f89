/*
 * Holds the backend's data as one JSON dictionary and turns an action name with its parameters
 * into an answer. A request first passes the session check in answer; answerLocked then runs the
 * registered handler or, without one, replies from the seed's "reads". Every public instance
 * method locks mutex_, which is not recursive, so private helpers and handler callbacks run with
 * it held and must not call those methods. Stored texts keep their "{base}" mark, which is filled
 * in on copies as answers are built.
 */
#include "Testing/BackendSim/BackendState.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Platform/Core/Dates.h"
#include "Platform/Core/XmlEscape.h"
#include "Testing/BackendSim/Actions.h"

namespace pj = platform::json;
using platform::Json;

namespace backendsim {

namespace {

// Actions answered without comparing sessions. A login has to be here: it brings a new `us` that
// differs from the stored one and would otherwise be refused.
constexpr std::array<std::string_view, 4> kExempt = {"getLogin", "getSchoolIds", "getHelpAndFeedback",
                                                    "updatePassword"};

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty text is found everywhere and the loop
// would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

BackendState::BackendState(Json seed) : data_(std::move(seed)) {
    if (!data_.is_object()) throw std::runtime_error("the backend seed is not a JSON dictionary");
    // Indexing a missing key adds it as null, so a seed without sessions gets an empty dictionary
    // here and later lookups can rely on one.
    if (!data_["sessions"].is_object()) data_["sessions"] = Json::object();
}

// A mutex cannot be moved, so the new object has its own and locks the other's while taking its
// data. The source is left without its data.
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
    // With a size of 0 a page would hold no rows yet still promise more, so a reader could go on
    // forever.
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
    // The copy is made before the lock is released, so later writes do not show in it.
    return data_;
}

Json BackendState::withBase(const Json& value) const {
    if (value.is_string()) {
        auto copy = value.get<std::string>();
        replaceAll(copy, "{base}", baseUrl_);
        return copy;
    }
    if (value.is_structured()) {
        // Works on a copy and descends into lists and dictionaries. The loop visits only a
        // dictionary's values, so its keys stay as they are.
        Json copy = value;
        for (auto& element : copy) element = withBase(element);
        return copy;
    }
    return value;
}

std::optional<std::string> BackendState::forumArticlePage(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto* articles = pj::array(data_, "forum");
    if (!articles || id.empty()) return std::nullopt;
    for (const auto& article : *articles) {
        if (pj::describe(article.value("id", Json())) != id) continue;
        // Escaped before being placed in the page, so a "<" in an article shows as text and does
        // not become markup.
        const auto title = platform::xml::escaped(pj::string(article, "title").value_or(""));
        const auto content = platform::xml::escaped(pj::string(article, "content").value_or(""));
        return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
               "</h1><p>" + content + "</p></body></html>";
    }
    return std::nullopt;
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

// The pointer leads into data_, so it is valid only while the lock is held and the accounts list
// is not changed.
const Json* BackendState::accountLocked(std::string_view userId) const {
    if (userId.empty()) return nullptr;
    const auto* accounts = pj::array(data_, "accounts");
    if (!accounts) return nullptr;
    for (const auto& account : *accounts) {
        if (text(account, "user_id") == userId) return &account;
    }
    return nullptr;
}

platform::Date BackendState::todayLocked() const {
    auto fixed = pj::string(data_, "today");
    auto day = fixed ? platform::parseDate(*fixed, "yyyy-MM-dd") : std::nullopt;
    // Adds 43200 seconds to reach noon. A missing or unreadable "today" falls back to the clock.
    return day ? day->addingSeconds(12 * 3600) : platform::Date::now();
}

Json BackendState::page(const Json& rows, const Parameters& parameters) const {
    auto number = pj::parseDecimal(find(parameters, "cup").value_or("")).value_or(1);
    // Pages past the rows (or absurd numbers) are empty.
    if (!(number >= 1) || number > 1e6) number = number > 1e6 ? 1e6 : 1;
    // A list that names its page size (`ls`) gets pages of that size, within reason.
    const auto asked = pj::parseDecimal(find(parameters, "ls").value_or("")).value_or(0);
    const std::size_t size = asked >= 1 && asked <= 100 ? static_cast<std::size_t>(asked) : std::size_t(pageSize_);
    // Page 2 with ten rows a page starts at row 10. Of fifteen rows it returns five and no
    // trailer, as 10 + 10 is not below 15.
    auto first = static_cast<std::size_t>(number - 1) * size;
    Json result = Json::array();
    for (std::size_t i = first; i < rows.size() && i < first + size; ++i) result.push_back(withBase(rows[i]));
    if (first + size < rows.size()) result.push_back({{"info", "more"}});
    return result;
}

Json BackendState::storeAlbumUpload(const Parameters& fields, const std::vector<std::string>& pictureUrls) {
    std::lock_guard lock(mutex_);
    // The id callback changes nextId_ under the lock already taken here.
    return storeAlbumPhotos(data_, fields, pictureUrls, [this] { return std::to_string(nextId_++); });
}

Json BackendState::answer(std::string_view action, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    auto user = find(parameters, "un").value_or("");
    if (!user.empty() && !isSessionExempt(action)) {
        const auto* live = pj::value(data_["sessions"], user);
        // A user with no stored session passes; only a stored text that differs from the request's
        // `us` is refused.
        if (live && live->is_string() && live->get<std::string>() != find(parameters, "us").value_or("")) {
            return refused("UserStatusIsSame");
        }
    }
    return answerLocked(action, parameters);
}

Json BackendState::answerLocked(std::string_view action, const Parameters& parameters) {
    if (auto handler = allActions().find(action); handler != allActions().end()) {
        const auto user = find(parameters, "un").value_or("");
        const Json* account = accountLocked(user);
        // Writes and personal reads need the account's own password.
        if (account && text(*account, "password") != find(parameters, "up").value_or("")) account = nullptr;
        ActionContext context{data_, parameters};
        context.account = account;
        context.user = user;
        context.power = account ? text(*account, "power") : "";
        context.school = find(parameters, "hi").value_or("");
        context.klass = find(parameters, "li").value_or("");
        context.today = todayLocked();
        context.withBase = [this](const Json& value) { return withBase(value); };
        // Captures the parameters by reference, so the context must not outlive this call.
        context.page = [this, &parameters](const Json& rows) { return page(rows, parameters); };
        context.newId = [this] { return std::to_string(nextId_++); };
        return handler->second(context);
    }
    // The other read-only actions answer what the seed holds: a result list, or a whole answer
    // object (for fields beside `result`). "getNotices:2" is getNotices with `typ` "2".
    const auto* reads = pj::object(data_, "reads");
    auto typ = find(parameters, "typ").value_or("");
    const Json* entry = nullptr;
    if (reads && !typ.empty()) entry = pj::value(*reads, std::string(action) + ":" + typ);
    if (reads && !entry) entry = pj::value(*reads, action);
    if (!entry) return refused("UnknownAction");
    if (entry->is_object()) {
        Json whole = withBase(*entry);
        // Added only when absent, so a seed entry can carry a message of its own.
        if (!whole.contains("msg")) whole["msg"] = "Success";
        return whole;
    }
    return ok(withBase(*entry));
}

}  // namespace backendsim
