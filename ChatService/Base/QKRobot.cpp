/*
 * Turns one server record into a robot, taking a field only when its JSON type fits and leaving
 * the default otherwise.
 */
#include "ChatService/Base/QKRobot.h"

#include <charconv>
#include <cmath>

QKRobot QKRobot::robotWithDictionary(const platform::Json& record) {
    QKRobot robot;
    if (!record.is_object()) return robot;
    if (auto it = record.find("username"); it != record.end() && it->is_string())
        robot.username = it->get<std::string>();
    if (auto it = record.find("name"); it != record.end() && it->is_string())
        robot.nickname = it->get<std::string>();
    if (auto it = record.find("activated"); it != record.end()) {
        long long value = 0;
        if (it->is_boolean())
            value = it->get<bool>() ? 1 : 0;
        else if (it->is_number())
            // Its integer part, without converting a number beyond the integer range.
            value = std::fabs(it->get<double>()) >= 1 ? 1 : 0;
        else if (it->is_string()) {
            const auto& text = it->get_ref<const std::string&>();
            // Reads a leading integer only: "1" gives 1, while "true" fails at its first letter
            // and leaves the value at 0, so the robot stays not activated.
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
        robot.activated = value != 0;
    }
    return robot;
}
