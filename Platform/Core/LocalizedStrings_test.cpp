/*
 * Checks the string table parser and the look-up class built on it, in three stages. In-memory
 * texts go through parseStringsFile(), and the tests compare the entries and the lines of the
 * reported problems. LocalizedStrings then reads small tables that the fixture writes to a
 * temporary folder, which shows missing keys, language switches and the cache from the caller's
 * side. The last test walks the app's real resources and fails on any problem the parser reports
 * there. Bundle's resources path is shared between tests, so a test that changes it has to set it
 * back.
 */
#include "Platform/Core/LocalizedStrings.h"

#include "Platform/Core/Bundle.h"
#include "Platform/Core/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace platform {
namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

TEST(StringsFileParser, ReadsWellFormedTables) {
    struct Case {
        std::string name;
        std::string text;
        Entries entries;
    };
    // In the surrogate pair, D83D gives 0x3D and DE00 gives 0x200, so the character is 0x10000 +
    // 0x3D * 0x400 + 0x200 = U+1F600, the four bytes F0 9F 98 80. A lone surrogate turns into
    // U+FFFD without being reported. Octal 101 is 65, "A"; the expected text after it needs an
    // explicit length of 3 because a plain literal would end at the NUL.
    const Case cases[] = {
        {"plain", "\"ok\" = \"确定\";", {{"ok", "确定"}}},
        {"comments and spacing",
         "/* Alerts */\n\"prompt\"=\"提示\" ;  // trailing\n// line\n  \"error\"\t=\n\"错误\";\n",
         {{"prompt", "提示"}, {"error", "错误"}}},
        {"escapes", R"("k" = "a\"b\\c\nd\te\'f\/";)", {{"k", "a\"b\\c\nd\te'f/"}}},
        {"unicode escapes",
         R"("k" = "\U4F60\u597D \UD83D\UDE00";)",
         {{"k", "你好 \xF0\x9F\x98\x80"}}},
        {"lone surrogate escape", R"("k" = "\UD83Dx";)", {{"k", "\xEF\xBF\xBDx"}}},
        {"octal escape", R"("k" = "\101\0z";)", {{"k", std::string("A\0z", 3)}}},
        {"formats stay as written", "\"count\" = \"共%@条, %d%%\";", {{"count", "共%@条, %d%%"}}},
        {"unquoted key and value",
         "error.MessageSendFailed = Failed;",
         {{"error.MessageSendFailed", "Failed"}}},
        {"key only", "\"same\";", {{"same", "same"}}},
        {"empty value", "\"empty\" = \"\";", {{"empty", ""}}},
        {"comment markers inside strings", "\"a/*b\" = \"//c\";", {{"a/*b", "//c"}}},
        {"line break inside a string", "\"k\" = \"one\ntwo\";", {{"k", "one\ntwo"}}},
        {"byte order mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}},
        {"empty file", "", {}},
        {"only comments", "/* nothing */ // here", {}},
    };
    for (const auto& c : cases) {
        const StringsFile file = parseStringsFile(c.text);
        EXPECT_EQ(file.entries, c.entries) << c.name;
        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(file.problems.empty()) << c.name << ": " << file.problems.front().message;
    }
}

TEST(StringsFileParser, MalformedEntriesAreReportedAndSkipped) {
    struct Case {
        std::string name;
        std::string text;
        Entries entries;
        // Lines only, in the order reported; the wording of the messages is left free.
        std::vector<std::size_t> problemLines;
    };
    const Case cases[] = {
        {"missing semicolon swallows the next entry",
         "\"a\" = \"1\"\n\"b\" = \"2\";\n\"c\" = \"3\";",
         {{"c", "3"}},
         {2}},
        {"missing semicolon at the end", "\"a\" = \"1\";\n\"b\" = \"2\"", {{"a", "1"}}, {2}},
        {"missing equals", "\"a\" \"1\";\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"missing value", "\"a\" = ;\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"stray text swallows the entry it runs into",
         "\"a\" = \"1\";\n# note\n\"b\" = \"2\";\n\"c\" = \"3\";",
         {{"a", "1"}, {"c", "3"}},
         {2}},
        {"unterminated comment ends the file",
         "\"a\" = \"1\";\n/* open\n\"b\" = \"2\";",
         {{"a", "1"}},
         {2}},
        {"bad unicode escape", "\"a\" = \"\\U12G4\";\n\"b\" = \"2\";", {{"b", "2"}}, {1}},
        {"duplicate key keeps the last", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}, {2}},
        {"backslash at the end", "\"a\" = \"1\\", {}, {1}},
    };
    for (const auto& c : cases) {
        const StringsFile file = parseStringsFile(c.text);
        EXPECT_EQ(file.entries, c.entries) << c.name;
        std::vector<std::size_t> lines;
        for (const auto& problem : file.problems) lines.push_back(problem.line);
        EXPECT_EQ(lines, c.problemLines) << c.name;
    }
}

TEST(StringsFileParser, TrulyUnterminatedStringStopsWithAProblem) {
    const StringsFile file = parseStringsFile("\"a\" = \"1\";\n\"b\" = \"never closed;\n");
    EXPECT_EQ(file.entries, (Entries{{"a", "1"}}));
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].line, 2u);
    EXPECT_EQ(file.problems[0].message, "unterminated string");
}

TEST(StringsFileParser, ReadsUtf16AndRepairsInvalidUtf8) {
    const std::u16string text = u"\"ok\" = \"确定\";";
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    // Splitting each unit by arithmetic gives the same bytes on any host. For 确, U+786E, the
    // little-endian text gets 6E 78 and the big-endian one 78 6E.
    for (char16_t unit : text) {
        little.push_back(static_cast<char>(unit & 0xFF));
        little.push_back(static_cast<char>(unit >> 8));
        big.push_back(static_cast<char>(unit >> 8));
        big.push_back(static_cast<char>(unit & 0xFF));
    }
    EXPECT_EQ(parseStringsFile(little).entries, (Entries{{"ok", "确定"}}));
    EXPECT_EQ(parseStringsFile(big).entries, (Entries{{"ok", "确定"}}));

    // The byte FF can't occur in UTF-8. The entry is kept with U+FFFD in its place, unlike a
    // malformed entry, which is dropped.
    const StringsFile repaired = parseStringsFile("\"a\" = \"1\";\n\"b\" = \"x\xFFy\";");
    EXPECT_EQ(repaired.entries, (Entries{{"a", "1"}, {"b", "x\xEF\xBF\xBDy"}}));
    ASSERT_EQ(repaired.problems.size(), 1u);
    EXPECT_EQ(repaired.problems[0].line, 2u);
}

class LocalizedStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // Two random numbers in the name keep test runs that share the temporary folder apart.
        root_ = (std::filesystem::temp_directory_path() /
                 ("strings-test-" + std::to_string(random()) + std::to_string(random())))
                    .string();
        write("zh-Hans.lproj/Localizable.strings", "\"ok\" = \"确定\";\n\"count\" = \"共%@条\";\n");
        write("zh-Hans.lproj/QKInternationalization.strings",
              "\"QKErrorNotLogin\" = \"未登录\";\n");
        // English has no "count", so a test can tell a switched language from one that falls back
        // to zh-Hans.
        write("en.lproj/Localizable.strings", "\"ok\" = \"OK\";\n");
    }
    // Also runs after a failed SetUp() or test body, so the folder doesn't stay behind.
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Creates the parent folders first, since each language has its own. A failed ASSERT leaves
    // only this function: called from SetUp() it keeps the test body from running, but called from
    // a test body the test goes on.
    void write(const std::string& relative, const std::string& text) {
        const std::string path = root_ + "/" + relative;
        ASSERT_FALSE(files::createDirectories(std::filesystem::path(path).parent_path().string()));
        ASSERT_FALSE(files::writeFileAtomically(path, text));
    }

    std::string root_;
};

TEST_F(LocalizedStringsTest, LooksUpKeysPerTableAndGivesTheKeyWhenMissing) {
    LocalizedStrings strings(root_);
    EXPECT_EQ(strings.language(), "zh-Hans");
    EXPECT_EQ(strings.string("ok"), "确定");
    EXPECT_EQ(strings.string("count"), "共%@条");
    EXPECT_EQ(strings.string("QKErrorNotLogin", "QKInternationalization"), "未登录");
    EXPECT_EQ(strings.string("QKErrorNotLogin"), "QKErrorNotLogin");  // other table
    EXPECT_EQ(strings.string("missing.key"), "missing.key");
    EXPECT_EQ(strings.stringOr("missing.key", "默认"), "默认");
    EXPECT_EQ(strings.stringOr("ok", "默认"), "确定");
    EXPECT_EQ(strings.lookup("missing.key"), std::nullopt);
    // A key that isn't found is no loading problem, even after the misses above.
    EXPECT_TRUE(strings.problems().empty());
}

TEST_F(LocalizedStringsTest, MissingFilesAndBadTableNamesGiveKeysAndAProblem) {
    LocalizedStrings strings(root_);
    EXPECT_EQ(strings.string("ok", "NoSuchTable"), "ok");
    // Must be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(strings.problems("NoSuchTable").size(), 1u);
    EXPECT_EQ(strings.problems("NoSuchTable")[0].line, 0u);
    // Joined to the language folder, this name would lead back to the existing zh-Hans table.
    // Getting "ok" instead of "确定" shows that it isn't followed.
    EXPECT_EQ(strings.string("ok", "../zh-Hans.lproj/Localizable"), "ok");
    EXPECT_EQ(strings.string("ok", ""), "ok");
    LocalizedStrings escaping(root_, "../zh-Hans");
    EXPECT_EQ(escaping.string("ok"), "ok");
}

TEST_F(LocalizedStringsTest, LanguageSwitchAndReload) {
    LocalizedStrings strings(root_);
    EXPECT_EQ(strings.string("ok"), "确定");
    strings.setLanguage("en");
    // The zh-Hans table was already loaded, so this shows that setLanguage() takes effect without
    // a reload().
    EXPECT_EQ(strings.string("ok"), "OK");
    // A key missing in the chosen language gives the key; the default language isn't tried.
    EXPECT_EQ(strings.string("count"), "count");
    write("en.lproj/Localizable.strings", "\"ok\" = \"Okay\";\n");
    EXPECT_EQ(strings.string("ok"), "OK");  // cached until reload
    strings.reload();
    EXPECT_EQ(strings.string("ok"), "Okay");
}

TEST_F(LocalizedStringsTest, MainTablesFollowTheBundlesResources) {
    Bundle::setResourcesPath(root_);
    EXPECT_EQ(localizedString("ok"), "确定");
    EXPECT_EQ(localizedString("QKErrorNotLogin", "QKInternationalization"), "未登录");
    // The path outlives this test, and TearDown() is about to delete root_. Left in place, it
    // would send the shipped tables test below to a folder that no longer exists.
    Bundle::setResourcesPath("");
}

TEST(ShippedStringTables, EveryTableParsesCleanly) {
    const std::filesystem::path root = Bundle::resourcesPath();
    // Stops here with the path in the message; the iterator below would throw on a folder that
    // doesn't exist.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".strings") continue;
        const auto bytes = files::readFile(entry.path().string());
        ASSERT_TRUE(bytes) << entry.path();
        const StringsFile file = parseStringsFile(*bytes);
        for (const auto& problem : file.problems) {
            // Doesn't end the test, so one run lists every problem in each file it reads, as
            // path:line: message. A key given twice counts too, since the parser reports it.
            ADD_FAILURE() << entry.path().string() << ":" << problem.line << ": "
                          << problem.message;
        }
    }
}

}  // namespace
}  // namespace platform
