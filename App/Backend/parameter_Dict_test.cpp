/*
 * Checks the launch dictionary, the request stamp and the way the stored dictionary changes over a
 * login, a retry and a branch pick. Key counts carry much of the proof: 34 at launch or after a
 * retry, 37 once school, class and role are added. The storage tests work inside a scoped app root
 * and begin by storing a launch dictionary. The last test reads the files on disk to see where the
 * typed password ends up.
 */
#include "App/Backend/parameter_Dict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Bundle.h"
#include "Platform/Core/Json.h"
#include "Platform/Core/SecureStore.h"
#include "Platform/Core/UserDefaults.h"

namespace {

using platform::Json;

// Reads in binary so the bytes arrive unchanged; a file that can't be opened gives an empty
// string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// True when every "H" of the shape stands for an upper-case hexadecimal digit in the text and
// every other character is itself.
bool hasShape(const std::string& text, std::string_view shape) {
    // Equal lengths make shape[i] valid for every index of the text.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // An 'H' in the shape accepts 0-9 and A-F, so a lower-case UUID fails; a dash has to match
        // exactly.
        if (shape[i] == 'H' ? !hex : c != shape[i]) return false;
    }
    return true;
}

bool isDigits(const std::string& text) {
    // The empty test is needed because find_first_not_of also returns npos for an empty string.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST(parameter_DictTest, LaunchBuildHas34KeysWithTheFixedValues) {
    // The builder reads `m2` from this setting, so it must be in place before the call.
    platform::ScopedSetting device("backend.deviceNumber", "123456789012345");
    parameter_Dict::ClientFacts facts;
    facts.pixelWidth = 640;
    facts.pixelHeight = 1136;
    facts.systemVersion = "9.2";
    auto dict = parameter_Dict::getGeneralParameters(facts);
    ASSERT_EQ(dict.size(), 34u);
    const std::pair<const char*, const char*> fixed[] = {
        {"si", "iOS"},  {"vi", "1.0.0.0"}, {"ci", "1001"}, {"oi", "22"},      {"vt", "0"},
        {"ui", "765"},  {"vn", "1.0.0.0"}, {"nt", "3G"},   {"lg", "简体中文"}, {"cr", "1"},
        {"ov", "iOS9.2"}, {"tb", "Apple"}, {"sw", "640"},  {"sh", "1136"},    {"so", "portrait"},
        {"ds", "5000"}, {"m2", "123456789012345"},
    };
    for (const auto& [key, value] : fixed) EXPECT_EQ(dict[key], value) << key;
    int empty = 0;
    for (const auto& [key, value] : dict.items()) {
        ASSERT_TRUE(value.is_string()) << key;
        empty += value.get<std::string>().empty() ? 1 : 0;
    }
    // The 34 keys are the 17 fixed ones above, 16 empty ones and `me`. A new key, or an empty one
    // that gains a value, upsets one of these counts.
    EXPECT_EQ(empty, 16);
    EXPECT_TRUE(hasShape(dict["me"].get<std::string>(), "HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH")) << dict["me"];
    // The facts carry no uuid, so a second build from the same facts makes a new `me`.
    EXPECT_NE(parameter_Dict::getGeneralParameters(facts)["me"], dict["me"]);
    EXPECT_FALSE(dict.contains("hi") || dict.contains("li") || dict.contains("po"));
}

TEST(parameter_DictTest, DefaultBuildReadsTheMainScreen) {
    // The argument has no effect; the sizes expected below come from the main screen's default
    // setup.
    auto dict = parameter_Dict::getGeneralParameters(1);
    EXPECT_EQ(dict.size(), 34u);
    EXPECT_EQ(dict["sw"], "640");
    EXPECT_EQ(dict["sh"], "1136");
    EXPECT_EQ(dict["m2"], platform::DeploymentSettings::requireString("backend.deviceNumber"));
}

TEST(parameter_DictTest, RequestStampIsLocalTimeAndAnUnpaddedRandom) {
    // The stamp is written in local time, so the zone is pinned to keep the expected text the same
    // on every machine.
    platform::ScopedDateDefaults zone("Asia/Shanghai");
    auto date = platform::Date::fromMillisecondsSince1970(1766800000123);  // 2025-12-27 09:46:40.123 +08
    // The time gives 20251227094640123 and the 7 follows directly, for 18 characters; 999 gives
    // 20.
    EXPECT_EQ(parameter_Dict::makeRequestStamp(date, 7), "202512270946401237");
    EXPECT_EQ(parameter_Dict::makeRequestStamp(date, 999), "20251227094640123999");
    auto stamp = parameter_Dict::makeRequestStamp();
    EXPECT_TRUE(isDigits(stamp) && stamp.size() >= 18 && stamp.size() <= 20) << stamp;
}

TEST(parameter_DictTest, LoginUpdatesGive37KeysAndARetryDropsTheOldAccountKeys) {
    platform::ScopedAppRoot root;
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));

    // The leading space and the & must come through as typed: nothing is trimmed or escaped at
    // this stage.
    auto request = parameter_Dict::prepareLoginRequest(" 13800000002", "pa&ss");
    EXPECT_EQ(request["un"], " 13800000002");
    EXPECT_EQ(request["up"], "pa&ss");
    auto storedBefore = parameter_Dict::stored();
    // The stored copy has the new stamp but not yet the typed name, since it was written before
    // the name was added.
    EXPECT_EQ(storedBefore["un"], "");
    EXPECT_FALSE(storedBefore["us"].get<std::string>().empty());

    parameter_Dict::storeLogin(request, "1", "11", "1");
    auto stored = parameter_Dict::stored();
    // The 34 launch keys plus `hi`, `li` and `po`.
    EXPECT_EQ(stored.size(), 37u);
    EXPECT_EQ(stored["hi"], "1");
    EXPECT_EQ(stored["li"], "11");
    EXPECT_EQ(stored["po"], "1");
    EXPECT_EQ(stored["up"], "pa&ss");

    auto retry = parameter_Dict::prepareLoginRequest("13900000001", "x");
    // The retry starts from the 37 stored keys and drops the three account keys, both in the
    // request and in storage.
    EXPECT_EQ(retry.size(), 34u);
    EXPECT_EQ(parameter_Dict::stored().size(), 34u);
    EXPECT_NE(retry["us"], request["us"]);

    // A branch account has no school yet, so the count stays at 34 until the pick adds three keys.
    parameter_Dict::storeBranchAccountLogin(Json(retry));
    EXPECT_EQ(parameter_Dict::stored().size(), 34u);
    parameter_Dict::storeBranchPick("2");
    stored = parameter_Dict::stored();
    EXPECT_EQ(stored.size(), 37u);
    EXPECT_EQ(stored["po"], "2");
    EXPECT_EQ(stored["li"], "0");
    EXPECT_EQ(stored["hi"], "2");
}

TEST(parameter_DictTest, TheTypedPasswordNeverReachesTheDefaultsFile) {
    platform::ScopedAppRoot root;
    parameter_Dict::store(parameter_Dict::getGeneralParameters(1));
    auto request = parameter_Dict::prepareLoginRequest("13800000002", "Secret-Typed-42");
    parameter_Dict::storeLogin(request, "1", "11", "1");
    auto defaults = platform::UserDefaults::standard();
    // Writes pending values out, so that the file read next holds the current state.
    defaults->synchronize();
    EXPECT_EQ(fileText(defaults->path()).find("Secret-Typed-42"), std::string::npos);
    // The password still comes back through stored(), although the defaults file doesn't hold it;
    // the next check finds it in the secure store's file.
    EXPECT_EQ(parameter_Dict::stored()["up"], "Secret-Typed-42");
    EXPECT_NE(fileText(platform::SecureStore::standard()->path()).find("Secret-Typed-42"), std::string::npos);
}

}  // namespace
