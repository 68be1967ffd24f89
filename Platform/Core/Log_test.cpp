/*
 * Tests logging from the outside, by writing through named loggers and reading back the log file
 * or the captured standard error. Loggers, levels and outputs belong to the process and not to a
 * test, so the fixture switches both outputs off afterwards and tests set the levels they depend
 * on. Text is flushed before it is read back. The redaction test needs no outputs and compares
 * strings only.
 */
#include "Platform/Core/Log.h"

#include <gtest/gtest.h>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/FileSystem.h"

namespace platform {
namespace {

class LogTest : public ::testing::Test {
protected:
    // This body runs before the member `root` is destroyed, so the file sink is detached while the
    // root is still in place.
    ~LogTest() override {
        log::disableRollingFiles();
        log::setConsoleEnabled(false);
    }
    std::string logText(const std::string& folder) {
        // Info and warning lines aren't flushed on their own, so without this the file could lack
        // them. A file that can't be read gives "".
        log::flushAll();
        return files::readFile(AppFolders::caches() + "/" + folder + "/" + folder + ".log")
            .value_or("");
    }
    ScopedAppRoot root;
};

TEST_F(LogTest, NamedLoggersWriteFormattedLinesAtOrAboveTheirLevel) {
    // The call returns an error code, which is false on success.
    ASSERT_FALSE(log::enableRollingFiles("QuorvixLog"));
    EXPECT_EQ(log::rollingFilesFolder(), AppFolders::caches() + "/QuorvixLog");
    auto chat = log::logger("chat");
    EXPECT_EQ(chat, log::logger("chat"));
    EXPECT_EQ(chat->name(), "chat");
    chat->setLevel(log::Level::info);
    chat->info("QKChatManager::{} -- {} messages", "sendMessage", 3);
    chat->debug("hidden detail");
    chat->warn("careful");
    chat->setLevel(log::Level::off);
    chat->error("dropped");
    // Back to info for the shouldLog() checks at the end.
    chat->setLevel(log::Level::info);

    const auto text = logText("QuorvixLog");
    EXPECT_NE(text.find("[chat] info: QKChatManager::sendMessage -- 3 messages"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[chat] warning: careful"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden detail"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    EXPECT_FALSE(chat->shouldLog(log::Level::debug));
    EXPECT_TRUE(chat->shouldLog(log::Level::error));
}

TEST_F(LogTest, FilesRollOverBySizeAndKeepABoundedNumber) {
    ASSERT_FALSE(log::enableRollingFiles("Rolling", 2048, 3));
    auto logger = log::logger("roll");
    // 400 lines of more than 50 characters make over 20,000 bytes, far beyond the 3 * 2048 = 6144
    // that may be kept, so old files must be dropped.
    for (int i = 0; i < 400; ++i)
        logger->info("line {} of a long enough text to fill the files quickly", i);
    log::flushAll();
    const auto names = files::listFolder(AppFolders::caches() + "/Rolling").value();
    EXPECT_EQ(names, (std::vector<std::string>{"Rolling.1.log", "Rolling.2.log", "Rolling.log"}));
    for (const auto& name : names)
        EXPECT_LE(*files::itemSize(AppFolders::caches() + "/Rolling/" + name), 2048u);
    // The newest line is in the file without a number; rolling moves older text to the numbered
    // ones.
    EXPECT_NE(logText("Rolling").find("line 399 "), std::string::npos);
}

TEST_F(LogTest, DisabledFilesAndBadFolderNames) {
    EXPECT_EQ(log::enableRollingFiles("../escape"), std::errc::invalid_argument);
    EXPECT_EQ(log::enableRollingFiles(""), std::errc::invalid_argument);
    ASSERT_FALSE(log::enableRollingFiles("Off"));
    log::disableRollingFiles();
    EXPECT_EQ(log::rollingFilesFolder(), "");
    // With no sink attached, logging is still allowed and the line goes nowhere.
    log::logger("quiet")->error("not written");
    EXPECT_EQ(logText("Off").find("not written"), std::string::npos);
}

TEST_F(LogTest, ConsoleOutputOnlyWhenEnabled) {
    auto logger = log::logger("console");
    // The console may already be on through APP_LOG_CONSOLE, so it is switched off explicitly.
    log::setConsoleEnabled(false);
    ::testing::internal::CaptureStderr();
    logger->warn("invisible");
    // The existing logger picks up the console without being fetched again.
    log::setConsoleEnabled(true);
    EXPECT_TRUE(log::isConsoleEnabled());
    logger->warn("visible");
    log::flushAll();
    const auto captured = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(captured.find("invisible"), std::string::npos) << captured;
    // "invisible" contains "visible", so the search includes the text before the word.
    EXPECT_NE(captured.find("[console] warning: visible"), std::string::npos) << captured;
}

TEST(LogRedaction, SecretsAndSignedUrlsAreCutDown) {
    EXPECT_EQ(log::redacted("hunter2"), "<redacted>");
    EXPECT_EQ(log::redacted(""), "");
    // The marker is the same for a query and a fragment, and text without "://" is cut in the same
    // way.
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://10.0.0.2:8080/api/action.do?data=QUJD&secret=0cc175b9",
         "http://10.0.0.2:8080/api/action.do?<redacted>"},
        {"https://user:pw@host/path#token", "https://host/path?<redacted>"},
        {"https://host", "https://host"},
        {"https://host/a?", "https://host/a"},
        {"not a url?x=1", "not a url?<redacted>"},
    };
    for (const auto& c : cases) EXPECT_EQ(log::redactedUrl(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace platform
