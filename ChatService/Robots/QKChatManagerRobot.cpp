/*
 * Keeps an account's robots in step in three places: the server's REST list, the rows in the
 * account database and a guarded list in memory. A fetch runs its request without holding a lock,
 * then compares the answer with the known robots under fetchLock_, writes the differences to the
 * database and replaces the memory list. Readers get the memory list, which is filled from the
 * database when it is empty. A hook chained into the chat manager's login hooks empties the memory
 * list, so that one account's robots do not stay for the next.
 */
#include "ChatService/Robots/QKChatManagerRobot.h"

#include <algorithm>

#include "ChatService/QKChatManager/QKChatManager.h"
#include "ChatService/QKChatManager/internal/QKLibraryKey.h"
#include "ChatService/Base/QKAsync.h"
#include "Platform/Core/DispatchQueue.h"
#include "Utility/DNS/QKConfigManager.h"
#include "Utility/DNS/XDHttpManager.h"
#include "Utility/database/DXDBManager.h"
#include "Utility/utils/QKLog.h"

namespace {

constexpr const char* kClass = "QKChatManagerRobot";

// The two structs order their fields differently: the flag comes first in QKRobot and last in
// DXRobotRecord. Both conversions fill them by position, so a field added to or moved in either
// struct must be matched here and in rowOf.
QKRobot robotOf(const DXRobotRecord& row) {
    return {row.activated, row.username, row.nickname};
}
DXRobotRecord rowOf(const QKRobot& robot) {
    return {robot.username, robot.nickname, robot.activated};
}

std::vector<DXRobotRecord> rowsOf(const std::vector<QKRobot>& robots) {
    std::vector<DXRobotRecord> rows;
    for (const auto& robot : robots) rows.push_back(rowOf(robot));
    return rows;
}

// A null error is logged as code 0; this happens when the request itself succeeded but the answer
// was not an object.
void logFailure(const QKErrorPtr& error) {
    QKLOG_ERROR(kClass, "fetchRobotsFromServerWithError",
                "failed with error : " + std::to_string(error ? error->errorCode() : 0) + ".");
}

}  // namespace

std::shared_ptr<QKChatManagerRobot> QKChatManagerRobot::sharedInstance() {
    // The initializer of a function-local static runs once, even with several threads calling.
    // Nothing called inside it may call sharedInstance() again, because re-entering the
    // initialization is undefined behaviour.
    static std::shared_ptr<QKChatManagerRobot> instance = [] {
        auto part = install(QKChatManager::sharedInstance());
        QKChatManager::sharedInstance()->setRobots(part, qkLibraryKey());
        return part;
    }();
    return instance;
}

std::shared_ptr<QKChatManagerRobot> QKChatManagerRobot::install(
    std::shared_ptr<QKChatManager> chatManager) {
    // The hooks are installed after construction because weak_from_this() yields an empty pointer
    // until a shared_ptr owns the object. The constructor is private, which rules out make_shared,
    // hence the plain new.
    std::shared_ptr<QKChatManagerRobot> part(new QKChatManagerRobot(std::move(chatManager)));
    part->installLoginHooks();
    return part;
}

QKChatManagerRobot::QKChatManagerRobot(std::shared_ptr<QKChatManager> chatManager)
    : chatManager_(std::move(chatManager)) {}

void QKChatManagerRobot::installLoginHooks() {
    // The hook holds the part weakly. The part owns the chat manager, so a strong capture in the
    // manager's hooks would form a cycle and neither would be freed.
    std::weak_ptr<QKChatManagerRobot> weak = weak_from_this();
    auto hooks = chatManager_->loginHooks();
    // The hook that was there before is kept and called after ours, so several parts can each add
    // their own clearing step. The other hooks go back as they were read.
    auto previousClear = hooks.clearMemoryInfo;
    // The list is the account's: the next account reads its own from its database.
    hooks.clearMemoryInfo = [weak, previousClear] {
        if (auto self = weak.lock()) self->robotList_.set({});
        if (previousClear) previousClear();
    };
    chatManager_->setLoginHooks(std::move(hooks), qkLibraryKey());
}

QKChatManagerRobot::Robots QKChatManagerRobot::robotList() {
    // The emptiness check and the fill below take the guard separately, so the database is read
    // without holding it. An account without robots reads the database on each call.
    if (robotList_.with([](const auto& list) { return list.empty(); })) {
        auto rows = DXDBManager::sharedInstance().fetchRobotsForLoginAccount(
            QKConfigManager::shareManager().loginAccount());
        if (rows && !rows->empty()) {
            Robots stored;
            std::transform(rows->begin(), rows->end(), std::back_inserter(stored), robotOf);
            robotList_.with([&](auto& list) {
                // Checked again because a fetch may have set the list while the rows were being
                // read; the server's newer list must not be overwritten by older rows.
                if (list.empty()) list = std::move(stored);
            });
        }
    }
    return robotList_.get();
}

std::optional<QKChatManagerRobot::Robots> QKChatManagerRobot::fetchRobotsFromServerWithError(
    QKErrorPtr* error) {
    // The login is checked before the connection, so a logged-out caller gets QKErrorNotLogin even
    // when the stream is down too. Either failure skips the request.
    QKErrorPtr failure;
    if (!chatManager_->isLoggedIn())
        failure = QKError::errorWithCode(QKErrorNotLogin);
    else if (!chatManager_->isConnected())
        failure = QKError::errorWithCode(QKErrorServerNotReachable);
    std::optional<platform::Json> answer;
    if (!failure) {
        platform::HttpHeaders headers{
            {"Authorization", QKConfigManager::shareManager().restToken()}};
        answer = XDHttpManager::shareManager().httpWithApiAfterAppkey(
            "robots", XDHttpMethodGET, headers, nullptr, kFetchTimeoutSeconds, 1, &failure);
    }
    // An answer that is not an object leaves this empty as well, so it takes the failure path
    // before a row or the memory list is touched.
    auto read = answer && !failure ? robotsOfAnswer(*answer) : std::nullopt;
    if (!read) {
        logFailure(failure);
        QKSetError(error, failure);
        return std::nullopt;
    }
    const Robots received = std::move(*read);

    // Taken only after the request, so a slow answer does not hold up another fetch. robotList()
    // below does not take this lock, so calling it here cannot deadlock.
    std::lock_guard lock(fetchLock_);
    auto& database = DXDBManager::sharedInstance();
    auto known = robotList();
    Robots inserted;
    // Each match is struck off known, so what remains there at the end is missing on the server.
    // With old and keep known and a, keep, b received, keep is replaced, a and b are inserted and
    // old is deleted.
    for (const auto& robot : received) {
        auto old = std::find_if(known.begin(), known.end(),
                                [&](const QKRobot& k) { return k.username == robot.username; });
        if (old != known.end()) {
            database.replaceRobot(rowOf(robot));
            known.erase(old);
        } else {
            inserted.push_back(robot);
        }
    }
    if (!inserted.empty()) database.insertRobots(rowsOf(inserted));
    if (!known.empty()) database.deleteRobots(rowsOf(known));
    // The in-memory list follows the server's, as the rows do.
    robotList_.set(received);

    // Only the result is narrowed to activated robots; the database and the memory list also hold
    // the others.
    Robots activated;
    std::copy_if(received.begin(), received.end(), std::back_inserter(activated),
                 [](const QKRobot& r) { return r.activated; });
    QKSetError(error, nullptr);
    return activated;
}

std::optional<QKChatManagerRobot::Robots> QKChatManagerRobot::robotsOfAnswer(
    const platform::Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    Robots robots;
    // An object without an entities array reads as an empty list, not as a failure.
    if (auto entities = answer.find("entities"); entities != answer.end() && entities->is_array()) {
        for (const auto& record : *entities) robots.push_back(QKRobot::robotWithDictionary(record));
    }
    return robots;
}

void QKChatManagerRobot::asyncFetchRobotsFromServerWithCompletion(RobotsCompletion completion) {
    // The strong reference keeps the part alive until the background fetch ends.
    // shared_from_this() needs a shared_ptr owner, which install() provides.
    auto self = shared_from_this();
    QKRunInBackground([self, completion = std::move(completion)] {
        QKErrorPtr error;
        auto robots = self->fetchRobotsFromServerWithError(&error);
        if (completion)
            platform::DispatchQueue::main()->async(
                [=] { completion(robots.value_or(Robots{}), error); });
    });
}
