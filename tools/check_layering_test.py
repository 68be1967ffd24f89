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


def appended_to(tree, path, line):
    return {path: dict(BASE_TREE, **tree)[path] + line + "\n"}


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
        found = [f for f in problems_with(changes) if "may not include" in f]  # the cycle is found too
        self.assertEqual(len(found), 1, found)
        self.assertIn("core may not include App/Backend/BackendRequest.h (app)", found[0])

    def test_the_chat_screens_may_use_the_app_but_only_the_program_may_use_them(self):
        chat_scenes = {
            "Chat/Scenes/CMakeLists.txt": "project_library(chatui_scenes DEPS app_login)\n",
            "Chat/Scenes/ChatScenes.h": '#pragma once\n#include "App/Login/LoginScreen.h"\n',
            "App/main/CMakeLists.txt": "add_executable(the-app main.cpp)\ntarget_link_libraries(the-app PRIVATE chatui_scenes)\n",
            "App/main/main.cpp": '#include "Chat/Scenes/ChatScenes.h"\n',
        }
        self.assertEqual(problems_with(chat_scenes), [])
        changes = dict(chat_scenes)
        changes["App/Login/CMakeLists.txt"] = "project_library(app_login DEPS app_backend chatui_scenes)\n"
        changes.update(appended("App/Login/LoginScreen.cpp", '#include "Chat/Scenes/ChatScenes.h"'))
        found = [f for f in problems_with(changes) if "may not include" in f]
        self.assertEqual(len(found), 1, found)
        self.assertIn("App/Login/LoginScreen.cpp:2: app may not include Chat/Scenes/ChatScenes.h (chatui)", found[0])

    def test_only_test_code_may_use_the_test_kit(self):
        found = problems_with(appended("Utility/database/DXDBManager.cpp", '#include "Testing/testkit/EventRecorder.h"'))
        self.assertEqual(len(found), 1, found)
        self.assertIn("chat may not include Testing/testkit/EventRecorder.h (testing)", found[0])


class Holes(unittest.TestCase):
    """What used to slip through: each of these trees fails the check."""

    def test_a_dependency_cycle_fails(self):
        changes = {"App/Backend/CMakeLists.txt": "project_library(app_backend DEPS platform_core app_login)\n"}
        found = problems_with(changes)
        self.assertEqual(found, ["CMakeLists: dependency cycle app_backend -> app_login -> app_backend"])

    def test_include_forms_that_bypass_the_root_are_refused(self):
        cases = [
            # (include line, expected finding or None)
            ("#include <App/Login/LoginScreen.h>", "is included with quotes from the repository root"),
            ("#include <Platform/Core/Clock.h>", "is included with quotes from the repository root"),
            ('#include "../Login/LoginScreen.h"', "climbs folders"),
            ('#include "./BackendRequest.h"', "climbs folders"),
            # Third-party headers in angle brackets are not the check's.
            ("#include <nlohmann/json.hpp>", None),
            ("#include <vector>", None),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                found = problems_with(appended("App/Backend/BackendRequest.cpp", line))
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith("App/Backend/BackendRequest.cpp:2: "), found[0])
                    self.assertIn(expected, found[0])

    def test_a_bare_name_is_the_header_of_the_same_folder_and_is_checked_as_such(self):
        # Platform/Core's own header by its bare name is fine; the same form from a layer above
        # the folder it names is not a way around the layers.
        changes = {"Platform/Core/Clock.cpp": '#include "Clock.h"\n',
                   "Platform/Core/Wrong.h": '#pragma once\n#include "Clock.h"\n#include "../../App/Backend/BackendRequest.h"\n'}
        found = problems_with(changes)
        self.assertEqual(len(found), 1, found)
        self.assertIn("Platform/Core/Wrong.h:3: ", found[0])
        self.assertIn("climbs folders", found[0])

    def test_a_source_file_no_target_owns_fails(self):
        cases = [
            # (file, finding expected)
            ("App/Orphans/Orphan.cpp", True),
            ("App/Orphans/Orphan.h", True),
            # A folder below a library's folder is the library's.
            ("Platform/Core/detail/Helper.h", False),
        ]
        for path, expected in cases:
            with self.subTest(path=path):
                found = problems_with({path: "#pragma once\n"})
                self.assertEqual(found, [f"{path}: no target owns this file"] if expected else [])

    def test_the_chat_librarys_internal_headers_stay_inside_it(self):
        changes = {
            "ChatService/QKChatManager/CMakeLists.txt": "project_library(chat_core SUBDIRS internal DEPS platform_core)\n",
            "ChatService/QKChatManager/internal/QKLibraryKey.h": "#pragma once\n",
            "ChatService/QKChatManager/QKChatManager.cpp": '#include "ChatService/QKChatManager/internal/QKLibraryKey.h"\n',
            "App/Backend/CMakeLists.txt": "project_library(app_backend DEPS platform_core chat_core)\n",
        }
        self.assertEqual(problems_with(changes), [])
        changes.update(appended("App/Backend/BackendRequest.cpp", '#include "ChatService/QKChatManager/internal/QKLibraryKey.h"'))
        found = problems_with(changes)
        self.assertEqual(len(found), 1, found)
        self.assertIn("is internal to the chat library", found[0])

    def test_the_chat_screens_see_neither_the_xmpp_layer_nor_the_librarys_internals_through_its_headers(self):
        # A part whose public header names the XMPP layer, and its adapter in an internal header.
        tree = {
            "Utility/IMCommon/CMakeLists.txt": "project_library(chat_xmpp DEPS platform_core)\n",
            "Utility/IMCommon/XMPPDelegate.h": "#pragma once\n",
            "ChatService/Groups/CMakeLists.txt": "project_library(chat_groups SUBDIRS internal DEPS chat_xmpp)\n",
            "ChatService/Groups/QKGroup.h": "#pragma once\n",
            "ChatService/Groups/QKChatManagerGroup.h": '#pragma once\n#include "QKGroup.h"\n',
            "ChatService/Groups/internal/QKGroupsXmppEvents.h": (
                '#pragma once\n#include "ChatService/Groups/QKChatManagerGroup.h"\n#include "Utility/IMCommon/XMPPDelegate.h"\n'),
            "ChatService/Groups/QKChatManagerGroup.cpp": '#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"\n',
            "Chat/Kit/CMakeLists.txt": "project_library(chatui_kit DEPS chat_groups)\n",
            "Chat/Kit/Services.cpp": '#include "ChatService/Groups/QKChatManagerGroup.h"\n',
            "App/Backend/CMakeLists.txt": "project_library(app_backend DEPS platform_core chat_groups)\n",
        }
        self.assertEqual(problems_with(tree), [])
        cases = [
            # (changes, expected finding or None)
            ({"ChatService/Groups/QKGroup.h": '#pragma once\n#include "Utility/IMCommon/XMPPDelegate.h"\n'},
             "Chat/Kit/Services.cpp:1: the chat screens may not see Utility/IMCommon/XMPPDelegate.h: "
             "ChatService/Groups/QKChatManagerGroup.h -> ChatService/Groups/QKGroup.h -> Utility/IMCommon/XMPPDelegate.h"),
            ({"ChatService/Groups/QKGroup.h": '#pragma once\n#include "ChatService/Groups/internal/QKGroupsXmppEvents.h"\n'},
             "the chat screens may not see ChatService/Groups/internal/QKGroupsXmppEvents.h"),
            (appended_to(tree, "Chat/Kit/Services.cpp", '#include "Utility/IMCommon/XMPPDelegate.h"'),
             "Chat/Kit/Services.cpp:2: the chat screens may not see Utility/IMCommon/XMPPDelegate.h"),
            # Outside the screens (the app's seam) the rule does not hold.
            ({"ChatService/Groups/QKGroup.h": '#pragma once\n#include "Utility/IMCommon/XMPPDelegate.h"\n',
              "Chat/Kit/Services.cpp": "\n",
              "App/Backend/BackendRequest.cpp": '#include "ChatService/Groups/QKChatManagerGroup.h"\n'}, None),
        ]
        for changes, expected in cases:
            with self.subTest(changes=changes):
                found = problems_with(dict(tree, **changes))
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(expected, found[0])


if __name__ == "__main__":
    unittest.main()
