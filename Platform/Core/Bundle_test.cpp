/*
 * Runs the bundle and the settings against a resources folder made anew for each fixture test, so
 * real configuration files play no part. The fixture redirects the process-wide path on
 * construction and restores the default on destruction. Tests write JSON files there, set one
 * environment variable or install scoped overrides, and then check which source wins and how
 * values convert. One test works without the fixture and checks the default folder.
 */
#include "Platform/Core/Bundle.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Json.h"

namespace platform {
namespace {

// Points the bundle at a resources folder of the test's own.
class BundleTest : public ::testing::Test {
protected:
    // The member order matters: root is declared before resources, so its path exists when
    // resources is built, and its folder is deleted last.
    BundleTest() : resources(root.path() + "/Resources") {
        files::createDirectories(resources + "/config");
        Bundle::setResourcesPath(resources);
    }
    ~BundleTest() override {
        // This body runs before the members are destroyed, so the bundle has left the temporary
        // folder by the time it is deleted. Removing the variable keeps it from leaking into later
        // tests.
        Bundle::setResourcesPath("");
        ::unsetenv("APP_SETTING_BACKEND_HOST");
    }
    void writeConfig(const std::string& name, std::string_view text) {
        // The write reports an error, so a false result means success.
        ASSERT_FALSE(files::writeFileAtomically(resources + "/config/" + name, text));
        // Without this, a file already looked up would keep its cached contents, even if it was
        // cached as absent.
        DeploymentSettings::reload();
    }
    ScopedAppRoot root;
    std::string resources;
};

// Uses no fixture, because the fixture would replace the default path being tested.
TEST(BundleDefault, ResourcesAreTheRepositoryFolder) {
    EXPECT_TRUE(files::isRegularFile(Bundle::resourcesPath() + "/config/README.md"))
        << Bundle::resourcesPath();
}

TEST_F(BundleTest, PathForResourceFindsFilesAndRefusesToLeaveTheFolder) {
    ASSERT_FALSE(files::createDirectories(resources + "/images"));
    ASSERT_FALSE(files::writeFileAtomically(resources + "/images/logo.png", "png"));
    EXPECT_EQ(Bundle::pathForResource("logo", "png", "images"), resources + "/images/logo.png");
    EXPECT_EQ(Bundle::pathForResource("logo", "jpg", "images"), std::nullopt);
    EXPECT_EQ(Bundle::pathForResource("images", "", ""), std::nullopt);  // a folder
    // This path leads back to a file that exists, yet it is refused because it steps out of the
    // folder on the way.
    EXPECT_EQ(Bundle::pathForResource("../Resources/images/logo", "png"), std::nullopt);
}

TEST_F(BundleTest, InfoDictionary) {
    ASSERT_FALSE(
        files::writeFileAtomically(resources + "/Info.json", R"({"CFBundleVersion":"2.3"})"));
    // Switching the path in the fixture dropped any dictionary cached by an earlier test, so this
    // call reads the new file.
    EXPECT_EQ(Bundle::objectForInfoDictionaryKey("CFBundleVersion"), "2.3");
    EXPECT_TRUE(Bundle::objectForInfoDictionaryKey("Other").is_null());
}

TEST_F(BundleTest, SettingsComeFromFilesWithEnvironmentAndCodeOverrides) {
    writeConfig("backend.json", R"({"host":"127.0.0.1","port":"8080","key":92,"tls":false,
                                    "waits":{"groupCall":40.0}})");
    EXPECT_EQ(DeploymentSettings::string("backend.host"), "127.0.0.1");
    // The file holds the port as a text; the getter converts it.
    EXPECT_EQ(DeploymentSettings::integer("backend.port"), 8080);
    EXPECT_EQ(DeploymentSettings::requireInteger("backend.key"), 92);
    // A missing setting would be std::nullopt, which does not equal false, so this also proves
    // that the entry was found.
    EXPECT_EQ(DeploymentSettings::boolean("backend.tls"), false);
    EXPECT_EQ(DeploymentSettings::number("backend.waits.groupCall"), 40.0);
    EXPECT_EQ(DeploymentSettings::value("backend.waits"), (Json{{"groupCall", 40.0}}));
    EXPECT_EQ(DeploymentSettings::string("backend.missing"), std::nullopt);
    // A missing file means a missing setting and raises no error.
    EXPECT_EQ(DeploymentSettings::string("nofile.host"), std::nullopt);
    EXPECT_EQ(DeploymentSettings::string("../backend.host"), std::nullopt);

    EXPECT_EQ(DeploymentSettings::environmentVariableName("backend.host"),
              "APP_SETTING_BACKEND_HOST");
    ::setenv("APP_SETTING_BACKEND_HOST", "10.0.0.2", 1);
    EXPECT_EQ(DeploymentSettings::string("backend.host"), "10.0.0.2");
    {
        // The inner scope must bring back "localhost". The outer one found no override, so its end
        // uncovers the environment value again.
        ScopedSetting shortened("backend.host", "localhost");
        EXPECT_EQ(DeploymentSettings::string("backend.host"), "localhost");
        {
            ScopedSetting again("backend.host", "inner");
            EXPECT_EQ(DeploymentSettings::string("backend.host"), "inner");
        }
        EXPECT_EQ(DeploymentSettings::string("backend.host"), "localhost");
    }
    EXPECT_EQ(DeploymentSettings::string("backend.host"), "10.0.0.2");
}

TEST_F(BundleTest, EnvironmentTextsConvertToTypedValues) {
    ::setenv("APP_SETTING_BACKEND_HOST", R"({"a":[1,2]})", 1);
    // The same kind of source gives a dictionary here because value() parses environment texts as
    // JSON.
    EXPECT_EQ(DeploymentSettings::value("backend.host"), (Json{{"a", {1, 2}}}));
    ::setenv("APP_SETTING_BACKEND_HOST", "0.25", 1);
    EXPECT_EQ(DeploymentSettings::number("backend.host"), 0.25);
    ::setenv("APP_SETTING_BACKEND_HOST", "YES", 1);
    EXPECT_EQ(DeploymentSettings::boolean("backend.host"), true);
    // "YES" converts to a boolean but not to a number, and a failed conversion gives an empty
    // result.
    EXPECT_EQ(DeploymentSettings::integer("backend.host"), std::nullopt);
}

TEST_F(BundleTest, MissingRequiredSettingNamesWhereToSetIt) {
    writeConfig("chat.json", R"({"port":"not a number"})");
    // Caught by hand because the message itself is checked: it must name the setting, the file and
    // the variable.
    try {
        DeploymentSettings::requireString("chat.appKey");
        FAIL() << "no error";
    } catch (const SettingError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("chat.appKey"), std::string::npos) << text;
        EXPECT_NE(text.find("config/chat.json"), std::string::npos) << text;
        EXPECT_NE(text.find("APP_SETTING_CHAT_APPKEY"), std::string::npos) << text;
    }
    // The entry exists, but its text is no integer, which the require getters treat like a missing
    // setting.
    EXPECT_THROW(DeploymentSettings::requireInteger("chat.port"), SettingError);
    EXPECT_THROW(DeploymentSettings::requireBool("chat.none"), SettingError);
}

TEST_F(BundleTest, MalformedSettingsFileIsAClearError) {
    writeConfig("broken.json", "{ not json");
    EXPECT_THROW(DeploymentSettings::string("broken.x"), SettingError);
    // Valid JSON is not enough: the top level must be a dictionary.
    writeConfig("list.json", "[1,2]");
    EXPECT_THROW(DeploymentSettings::string("list.x"), SettingError);
}

}  // namespace
}  // namespace platform
