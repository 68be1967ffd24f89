#!/usr/bin/env python3
"""The layering check on small trees of its own: what it lets through and what it catches."""
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
import check_layering  # noqa: E402

# A tree in the project's shape: two chat-library targets over Platform/Core, two app targets,
# a test program and a fuzz target.
BASE_TREE = {
    "Platform/Core/CMakeLists.txt": "project_library(platform_core DEPS fmt::fmt)\n",
    "Platform/Core/Clock.h": "#pragma once\n",
    "Utility/database/CMakeLists.txt": (
        "# The account database.\n"
        "project_library(chat_database DEPS platform_core SQLite::SQLite3)\n"
        "project_tests(chat_database_tests LIBS chat_database testkit)\n"),
    "Utility/database/DXDBManager.h": '#pragma once\n#include "Platform/Core/Clock.h"\n',
    "Utility/database/DXDBManager.cpp": '#include "Utility/database/DXDBManager.h"\n',
    "Utility/database/DXDBManager_test.cpp": '#include "Utility/database/DXDBManager.h"\n',
    "ChatService/QKChatManagerChat/CMakeLists.txt": (
        "set(SEND_DEPS chat_database platform_core)\n"
        "project_library(chat_messaging DEPS ${SEND_DEPS})\n"
        "project_fuzz_target(send_fuzz SOURCE fuzz/send_fuzz.cpp CORPUS fuzz/corpus LIBS chat_messaging)\n"),
    "ChatService/QKChatManagerChat/QKChatManagerChat.h": '#pragma once\n#include "Utility/database/DXDBManager.h"\n',
    "ChatService/QKChatManagerChat/QKChatManagerChat.cpp": '#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"\n',
    "ChatService/QKChatManagerChat/fuzz/send_fuzz.cpp": '#include "ChatService/QKChatManagerChat/QKChatManagerChat.h"\n',
    "App/Backend/CMakeLists.txt": "project_library(app_backend DEPS platform_core)\n",
    "App/Backend/BackendRequest.h": '#pragma once\n#include "Platform/Core/Clock.h"\n',
    "App/Backend/BackendRequest.cpp": '#include "App/Backend/BackendRequest.h"\n',
    "App/Login/CMakeLists.txt": "project_library(app_login DEPS app_backend)\n",
    "App/Login/LoginScreen.h": '#pragma once\n#include "App/Backend/BackendRequest.h"\n',
    "App/Login/LoginScreen.cpp": '#include "App/Login/LoginScreen.h"\n',
    "Testing/testkit/CMakeLists.txt": (
        "project_library(testkit DEPS platform_core GTest::gmock)\n"
        "add_library(testkit_main STATIC main/TestMain.cpp)\n"
        "target_link_libraries(testkit_main PUBLIC testkit GTest::gmock)\n"),
    "Testing/testkit/EventRecorder.h": '#pragma once\n#include "Platform/Core/Clock.h"\n',
    "Testing/testkit/main/TestMain.cpp": "",
}


def problems_with(changes):
    """The check's findings on the base tree with `changes` ({path: text}) applied."""
    tree = dict(BASE_TREE, **changes)
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for path, text in tree.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        return check_layering.check(root)


def appended(path, line):
    return {path: BASE_TREE[path] + line + "\n"}


class TargetDependencies(unittest.TestCase):
    def test_the_base_tree_passes(self):
        self.assertEqual(problems_with({}), [])

    def test_includes_against_a_targets_declared_dependencies(self):
        cases = [
            # (file, include, expected finding or None)
            ("Utility/database/DXDBManager.cpp", "ChatService/QKChatManagerChat/QKChatManagerChat.h",
             "chat_database does not depend on chat_messaging"),
            ("App/Backend/BackendRequest.cpp", "App/Login/LoginScreen.h",
             "app_backend does not depend on app_login"),
            # A header is checked as part of its folder's library.
            ("App/Backend/BackendRequest.h", "App/Login/LoginScreen.h",
             "app_backend does not depend on app_login"),
            # A test program has its own dependencies, not every test kit.
            ("Utility/database/DXDBManager_test.cpp", "ChatService/QKChatManagerChat/QKChatManagerChat.h",
             "chat_database_tests does not depend on chat_messaging"),
            # Dependencies count through the public dependencies of dependencies.
            ("App/Login/LoginScreen.cpp", "Platform/Core/Clock.h", None),
            ("ChatService/QKChatManagerChat/fuzz/send_fuzz.cpp", "Utility/database/DXDBManager.h", None),
            ("Utility/database/DXDBManager_test.cpp", "Testing/testkit/EventRecorder.h", None),
            # Includes of files outside the tree (third-party, generated) are not the check's.
            ("App/Login/LoginScreen.cpp", "App/Generated/Missing.h", None),
        ]
        for file, include, expected in cases:
            with self.subTest(file=file, include=include):
                found = problems_with(appended(file, f'#include "{include}"'))
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(expected, found[0])
                    self.assertTrue(found[0].startswith(file + ":"), found[0])

    def test_a_dependency_that_is_declared_lets_the_include_through(self):
        changes = appended("App/Backend/BackendRequest.cpp", '#include "Utility/database/DXDBManager.h"')
        changes["App/Backend/CMakeLists.txt"] = (
            "project_library(app_backend\n    DEPS platform_core  # the store\n         chat_database)\n")
        self.assertEqual(problems_with(changes), [])

    def test_private_dependencies_of_a_dependency_do_not_count(self):
        changes = appended("App/Login/LoginScreen.cpp", '#include "Utility/database/DXDBManager.h"')
        changes["App/Backend/CMakeLists.txt"] = (
            "project_library(app_backend DEPS platform_core)\n"
            "target_link_libraries(app_backend PRIVATE chat_database)\n")
        found = problems_with(changes)
        self.assertEqual(len(found), 1, found)
        self.assertIn("app_login does not depend on chat_database", found[0])


    def test_what_a_test_support_header_includes_must_reach_every_test_that_includes_it(self):
        # The database tests' support header uses fixtures only the database tests link.
        support = "Utility/database/DXDBTestSupport.h"
        changes = {
            "Testing/DbFixtures/CMakeLists.txt": "project_library(db_fixtures DEPS chat_database)\n",
            "Testing/DbFixtures/Rows.h": "#pragma once\n",
            "Utility/database/CMakeLists.txt": (
                "project_library(chat_database DEPS platform_core)\n"
                "project_tests(chat_database_tests LIBS chat_database db_fixtures testkit)\n"),
            support: '#pragma once\n#include "Testing/DbFixtures/Rows.h"\n',
            "ChatService/QKChatManagerChat/CMakeLists.txt": (
                "project_library(chat_messaging DEPS chat_database platform_core)\n"
                "project_tests(chat_messaging_tests LIBS chat_messaging)\n"),
            "ChatService/QKChatManagerChat/QKChatManagerChat_test.cpp": f'#include "{support}"\n',
        }
        changes.update(appended("Utility/database/DXDBManager_test.cpp", f'#include "{support}"'))
        found = problems_with(changes)
        self.assertEqual(len(found), 1, found)
        self.assertTrue(found[0].startswith(support + ":2: (through ChatService/QKChatManagerChat/"), found[0])
        self.assertIn("chat_messaging_tests does not depend on db_fixtures", found[0])


class Layers(unittest.TestCase):
    def test_a_wrong_direction_between_layers_fails_whatever_the_targets_say(self):
        changes = appended("Platform/Core/Clock.h", '#include "App/Backend/BackendRequest.h"')
        changes["Platform/Core/CMakeLists.txt"] = "project_library(platform_core DEPS app_backend)\n"
        found = problems_with(changes)
        self.assertEqual(len(found), 1, found)
        self.assertIn("core may not include App/Backend/BackendRequest.h (app)", found[0])

    def test_only_test_code_may_use_the_test_kit(self):
        found = problems_with(appended("Utility/database/DXDBManager.cpp", '#include "Testing/testkit/EventRecorder.h"'))
        self.assertEqual(len(found), 1, found)
        self.assertIn("chat may not include Testing/testkit/EventRecorder.h (testing)", found[0])


if __name__ == "__main__":
    unittest.main()
