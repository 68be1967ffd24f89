#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace chatui {

// What the robot cache keeps of one of the login account's robots.
struct RobotEntry {
    std::string username;
    std::string nickname;
};

// The process-wide cache of the login account's robots, keyed by user name without regard to
// case. It fills lazily from the robots the chat library stores (`setStoredRobots`, installed
// with the library) and is replaced whenever the robot list fetches robots. Main thread only.
class RobotManager {
public:
    using StoredRobots = std::function<std::vector<RobotEntry>()>;

    static RobotManager& sharedInstance();

    void setStoredRobots(StoredRobots storedRobots) { storedRobots_ = std::move(storedRobots); }
    // An empty list keeps the cache; otherwise the cache becomes the list (a later robot with the
    // same name replaces an earlier one).
    void addRobotsToMemory(const std::vector<RobotEntry>& robots);
    // Fills an empty cache from the stored robots first.
    bool isRobotWithUsername(std::string_view username);
    // The cached robot's nickname, or the name itself; never fills the cache.
    std::string getRobotNickWithUsername(std::string_view username) const;

private:
    StoredRobots storedRobots_;
    std::map<std::string, RobotEntry, std::less<>> robotSource_;
};

}  // namespace chatui
