/*
 * Converts group occupants to JSON text and back. Parsing builds each occupant with the static
 * factory and stores it through addOccupantToMap, so the checks on what may enter sit in one
 * place. Writing walks the map and emits one object per entry. Occupants are held by shared
 * pointer, so a lookup returns the stored object, not a copy.
 */
#include "ChatService/Groups/QKGroupOccupant.h"

#include "Platform/Core/Json.h"

std::shared_ptr<QKGroupOccupant> QKGroupOccupant::occupantWithUsername(const std::string& username) {
    return occupantWithUsername(username, std::nullopt);
}

std::shared_ptr<QKGroupOccupant> QKGroupOccupant::occupantWithUsername(const std::string& username,
                                                                       std::optional<std::string> nickname) {
    auto occupant = std::make_shared<QKGroupOccupant>();
    occupant->setUsername(username);
    occupant->setNickname(std::move(nickname));
    return occupant;
}

QKGroupOccupantMap QKGroupOccupantMap::occupantMapWithJSONString(const std::string& text) {
    QKGroupOccupantMap map;
    auto parsed = platform::json::parse(text);
    if (!parsed || !parsed->is_array()) return map;
    for (const auto& element : *parsed) {
        auto username = platform::json::string(element, "username");
        // Stops only a missing name; an empty one goes on and is refused by addOccupantToMap.
        if (!username) continue;
        map.addOccupantToMap(QKGroupOccupant::occupantWithUsername(*username, platform::json::string(element, "nickname")));
    }
    return map;
}

std::string QKGroupOccupantMap::toJSONString() const {
    auto array = platform::Json::array();
    // std::map iterates in key order, so the array is sorted by user name whatever the insertion
    // order.
    for (const auto& [name, occupant] : occupantMap_) {
        platform::Json entry = {{"username", occupant->username()}};
        if (occupant->nickname()) entry["nickname"] = *occupant->nickname();
        array.push_back(std::move(entry));
    }
    return platform::json::serialize(array);
}

void QKGroupOccupantMap::addOccupantToMap(const QKGroupOccupantPtr& occupant) {
    if (!occupant || occupant->username().empty()) return;
    occupantMap_[occupant->username()] = occupant;
}

QKGroupOccupantPtr QKGroupOccupantMap::occupantWithUsername(const std::string& username) const {
    auto it = occupantMap_.find(username);
    return it == occupantMap_.end() ? nullptr : it->second;
}
