/*
 * Reads the menu text out of a message's extension JSON. The public readers all go through
 * choiceOf, which accepts a message only when the robot marker and the path to the choice are
 * present; titleOf and textForm then turn JSON values into text. Absent keys and values that are
 * not objects end in a null pointer instead of an exception.
 */
#include "Chat/Text/RobotMenu.h"

#include "Platform/Core/Json.h"

namespace chatui {

namespace {

// The result points into the given object and is valid only while that object lives unchanged.
const platform::Json* member(const platform::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const platform::Json* choiceOf(const platform::Json& ext) {
    // Only the presence of the key counts, so a marker of false or null passes too.
    if (!member(ext, "qk_robot_message")) return nullptr;
    const auto* type = member(ext, "msgtype");
    return type ? member(*type, "choice") : nullptr;
}

// A value as the menu shows it: a text as it is, anything else in its JSON form.
std::string textForm(const platform::Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> titleOf(const platform::Json& choice) {
    const auto* title = member(choice, "title");
    if (!title || title->is_null()) return std::nullopt;
    return textForm(*title);
}

}  // namespace

bool isRobotMenuMessage(const platform::Json& ext) { return choiceOf(ext) != nullptr; }

std::optional<std::string> getRobotMenuMessageDigest(const platform::Json& ext) {
    const auto* choice = choiceOf(ext);
    return choice ? titleOf(*choice) : std::string();
}

std::optional<std::string> getRobotMenuMessageContent(const platform::Json& ext) {
    const auto* choice = choiceOf(ext);
    if (!choice) return std::string();
    auto content = titleOf(*choice);
    if (!content) return std::nullopt;
    // A list that is not an array is ignored, which leaves the title alone.
    if (const auto* list = member(*choice, "list"); list && list->is_array()) {
        for (const auto& entry : *list) *content += "\n" + textForm(entry);
    }
    return content;
}

}  // namespace chatui
