/*
 * Holds shared helpers that keep no state between calls: a color from a hex text, a plain text
 * field, an alert, and the sorting of a "|"-separated file list into pictures, videos and voice.
 */
#include "App/UIHelpers/CustomUI.h"

#include <string>

#include "App/UIHelpers/HexColorPairs.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/Text.h"
#include "Platform/UI/Alerts.h"
#include "Platform/UI/TextInput.h"

platform::Color CustomUI::hexStringToColor(std::string_view text) {
    std::string digits = platform::uppercased(platform::trimmedWhitespace(text));
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    // Text of another length gives black instead of an error; " #e6e6e6 " is cut down to six
    // digits and gives 230/255 for each channel.
    if (digits.size() != 6) return platform::Color::black();
    std::string_view view = digits;
    auto channel = [&](std::size_t at) { return static_cast<double>(static_cast<float>(readHexColorPair(view.substr(at, 2))) / 255.0f); };
    return platform::Color(channel(0), channel(2), channel(4), 1);
}

std::shared_ptr<platform::TextField> CustomUI::getUITextFeild() {
    auto field = std::make_shared<platform::TextField>();
    field->setBackgroundColor(platform::Color::white());
    field->clearButtonMode = platform::TextFieldViewMode::whileEditing;
    field->borderStyle = platform::TextBorderStyle::none;
    return field;
}

// Sorts the entries by letters found anywhere in them: "a.jpg|b.mp4|c.mp3-12" gives one picture,
// one video, the voice pair "c.mp3" and "12", and "111" as shuzi.
platform::Json CustomUI::getNewbaobeiqiushiInfo(std::string_view files) {
    platform::Json pictures = platform::Json::array();
    platform::Json videos = platform::Json::array();
    platform::Json voice = platform::Json::array();
    long pictureCount = 0, videoCount = 0, voiceCount = 0;
    std::size_t start = 0;
    while (true) {
        auto bar = files.find('|', start);
        auto entry = std::string(files.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (entry.find("jpg") != std::string::npos) {
            pictures.push_back(entry);
            ++pictureCount;
        }
        if (entry.find("mp4") != std::string::npos) {
            videos.push_back(entry);
            ++videoCount;
        }
        if (entry.find("mp3") != std::string::npos) {
            // Each voice entry is counted, but only the first is kept, as a pair: the part before
            // its first dash and the part after it, or the whole entry and "0" without a dash.
            ++voiceCount;
            if (voice.empty()) {
                auto dash = entry.find('-');
                voice.push_back(dash == std::string::npos ? entry : entry.substr(0, dash));
                voice.push_back(dash == std::string::npos ? std::string("0") : entry.substr(dash + 1));
            }
        }
        // Tested after the entry is handled, so the last one, which has no bar behind it, is not
        // lost; an empty list runs through once and gives "000".
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    platform::Json info = platform::Json::object();
    // The counts are joined as text, not added: 2 pictures, 1 video and no voice give "210".
    info["shuzi"] = std::to_string(pictureCount) + std::to_string(videoCount) + std::to_string(voiceCount);
    info["jpg"] = std::move(pictures);
    info["mp4"] = std::move(videos);
    info["mp3"] = std::move(voice);
    return info;
}

std::shared_ptr<platform::AlertView> CustomUI::getAlertView() {
    // CustomUI answers none of its buttons, so the alert carries no delegate.
    return std::make_shared<platform::AlertView>("", "", "退出", std::vector<std::string>{"重新登录"});
}
