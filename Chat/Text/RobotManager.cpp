/*
 * Fills and reads the robot cache. Keys are lower-cased both when stored and on lookup, so the
 * map's ordinary string order finds names without regard to case, while the entries keep the names
 * as given.
 */
#include "Chat/Text/RobotManager.h"

#include "Platform/Core/Text.h"

namespace chatui {

RobotManager& RobotManager::sharedInstance() {
    static RobotManager manager;
    return manager;
}

void RobotManager::addRobotsToMemory(const std::vector<RobotEntry>& robots) {
    if (robots.empty()) return;
    robotSource_.clear();
    for (const auto& robot : robots) robotSource_[platform::lowercased(robot.username)] = robot;
}

bool RobotManager::isRobotWithUsername(std::string_view username) {
    // An empty stored list leaves the cache empty, so the stored robots are then read again on the
    // next call.
    if (robotSource_.empty() && storedRobots_) addRobotsToMemory(storedRobots_());
    return robotSource_.contains(platform::lowercased(username));
}

std::string RobotManager::getRobotNickWithUsername(std::string_view username) const {
    const auto found = robotSource_.find(platform::lowercased(username));
    return found == robotSource_.end() ? std::string(username) : found->second.nickname;
}

}  // namespace chatui
