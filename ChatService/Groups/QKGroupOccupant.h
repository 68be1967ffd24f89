#pragma once

// The occupants of a group as the group knows them: user name and nickname in the group's room,
// and the map of them by user name with its JSON text form (kept in the account database).
#include <map>
#include <memory>
#include <optional>
#include <string>

class QKGroupOccupant {
public:
    static std::shared_ptr<QKGroupOccupant> occupantWithUsername(const std::string& username);
    static std::shared_ptr<QKGroupOccupant> occupantWithUsername(const std::string& username,
                                                                 std::optional<std::string> nickname);

    const std::string& username() const { return username_; }
    void setUsername(const std::string& username) { username_ = username; }
    const std::optional<std::string>& nickname() const { return nickname_; }
    void setNickname(std::optional<std::string> nickname) { nickname_ = std::move(nickname); }

private:
    std::string username_;
    std::optional<std::string> nickname_;
};
using QKGroupOccupantPtr = std::shared_ptr<QKGroupOccupant>;

// Occupants by user name; every key equals its entry's user name. Not synchronised: its owner
// (the group driver) guards it.
class QKGroupOccupantMap {
public:
    using Map = std::map<std::string, QKGroupOccupantPtr>;

    // Reads the text form; text that is not a JSON array gives an empty map, and elements without
    // a non-empty "username" are skipped (a later one replaces an earlier of the same name).
    static QKGroupOccupantMap occupantMapWithJSONString(const std::string& text);
    // Compact JSON: [{"username": ..., "nickname": ...}, ...]; an occupant without a nickname has
    // no "nickname" member.
    std::string toJSONString() const;

    // Ignores null occupants and empty user names; replaces an entry of the same name.
    void addOccupantToMap(const QKGroupOccupantPtr& occupant);
    QKGroupOccupantPtr occupantWithUsername(const std::string& username) const;
    void removeAllObjects() { occupantMap_.clear(); }
    const Map& occupantMap() const { return occupantMap_; }
    void setOccupantMap(Map map) { occupantMap_ = std::move(map); }

private:
    Map occupantMap_;
};
