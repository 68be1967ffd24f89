#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Dates.h"
#include "Platform/Core/Json.h"
#include "Testing/BackendSim/SignedQuery.h"

// The kindergarten backend's data as the simulator keeps it, seeded from a JSON file (see
// seed/demo.json): accounts with roles 0 to 3, branches, classes, notices, homework, plan
// entries, attendance (absences and leave), blessings, slides, meals, the left menu, help,
// and the answers of the remaining read-only actions. The actions live by feature area in
// Actions.h; answers depend on their parameters and writes change the state. Thread-safe.
namespace backendsim {

class BackendState {
public:
    // Throws std::runtime_error when the seed is not a JSON dictionary.
    explicit BackendState(platform::Json seed);
    static BackendState fromFile(const std::string& path);
    BackendState(BackendState&& other);

    // Texts in the seed holding "{base}" get the server's own base URL ("http://host:port").
    void setBaseUrl(const std::string& baseUrl);
    std::string baseUrl() const;

    // The answer object of one action with its decoded parameters.
    platform::Json answer(std::string_view action, const Parameters& parameters);
    // The configuration answer.
    platform::Json loadConfigAnswer() const;
    // The album upload: its form fields and the stored pictures' addresses, in part order.
    platform::Json storeAlbumUpload(const Parameters& fields, const std::vector<std::string>& pictureUrls);
    // The page of the forum's article `id`; nothing when there is no such article.
    std::optional<std::string> forumArticlePage(std::string_view id) const;

    // Rows per page of the paged lists.
    void setPageSize(int size);

    // Forces every later request of this user to meet "UserStatusIsSame" (as if logged in
    // elsewhere), except the actions that never do.
    void takeOverSession(const std::string& userId);
    static bool isSessionExempt(std::string_view action);

    // A copy of the whole state, for assertions.
    platform::Json snapshot() const;

private:
    platform::Json answerLocked(std::string_view action, const Parameters& parameters);
    const platform::Json* accountLocked(std::string_view userId) const;
    // The backend's day: the seed's "today" ("yyyy-MM-dd", at noon) when set, else the clock's.
    platform::Date todayLocked() const;
    platform::Json page(const platform::Json& rows, const Parameters& parameters) const;
    platform::Json withBase(const platform::Json& value) const;

    mutable std::mutex mutex_;
    platform::Json data_;  // guarded by mutex_
    std::string baseUrl_;
    int pageSize_ = 10;
    int nextId_ = 1000;
};

}  // namespace backendsim
