#!/usr/bin/env python3
"""Fails when a project #include crosses the layering of the architecture.

Project headers are included from the repository root ("Platform/Core/Clock.h"): an include
that climbs folders ("../Clock.h"), starts at "./", or names a project header in angle brackets
(<Platform/Core/Clock.h>) fails; a bare name is the header of the same folder. Every source file
must belong to a target, and the targets' dependencies must not form a cycle. Then two checks run
over every source file:

Layers. Each file belongs to the layer of the longest folder prefix below; it may include its
own layer and the layers that layer may use. Tests, fuzz targets and benchmarks may also use the
test kit.

Screens. What a file of the chat screens (Chat/) includes of the chat library may not lead, through
the headers it includes in turn, to the XMPP layer (Utility/IMCommon/) or to a library-internal
header: the library's public headers keep both out of sight.

Targets. Each file belongs to a CMake target, read from the CMakeLists.txt files: a library owns
the files of its folders (see cmake/Modules.cmake), a test program its folders' *_test.cpp
files, a fuzz target or benchmark the sources it names. A header belongs to the library of its
folder (or of the nearest folder above that has one); a "*TestSupport.h" header belongs to the
test program of its folder, and what it includes must also be reachable from every test program
that includes it. A file may include only headers of its own target and of the targets it
depends on, directly or through their public dependencies.

Usage: check_layering.py [ROOT]   (ROOT defaults to the repository this script is in)
"""
import collections
import pathlib
import re
import sys

PLATFORM = ["core", "net", "graphics", "ui", "media", "device", "store", "shell"]
LAYERS = {  # folder prefix -> layer
    "Platform/Core": "core",
    "Platform/Net": "net",
    "Platform/Graphics": "graphics",
    "Platform/UI": "ui",
    "Platform/Media": "media",
    "Platform/Device": "device",
    "Platform/Store": "store",
    "Platform/Shell": "shell",
    "ChatService": "chat",
    "Utility": "chat",
    "LiveVideo/player": "liveplayer",
    "LiveVideo/media": "live",
    "LiveVideo/cloudApiRequest": "live",
    "LiveVideo": "app",
    "App": "app",
    "App/main": "main",
    "Chat": "chatui",
    "Testing": "testing",
}
ALLOWED = {
    "core": set(),
    "net": {"core"},
    "graphics": {"core"},
    "ui": {"core", "net", "graphics"},
    "media": {"core", "graphics"},
    "device": {"core", "net", "graphics", "ui"},
    # The embedded object store: SQLite and files below the app's folder.
    "store": {"core"},
    "shell": set(PLATFORM),
    "chat": {"core", "net", "graphics", "media"},
    "live": {"core", "net", "graphics", "media"},
    # The player's controller is a view controller and its video view a view.
    "liveplayer": {"core", "net", "graphics", "ui", "media", "live"},
    "app": set(PLATFORM) | {"chat", "live", "liveplayer"},
    # The chat screens may use the app's helpers; the app does not know the chat screens.
    "chatui": set(PLATFORM) | {"chat", "live", "liveplayer", "app"},
    # The program: it composes every layer (the app's and the chat's scenes registered together).
    "main": set(PLATFORM) | {"chat", "live", "liveplayer", "app", "chatui"},
    "testing": set(LAYERS.values()),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
PROJECT_TOP_FOLDERS = {prefix.split("/")[0] for prefix in LAYERS}
# The chat library's internal headers (its pass key among them): for the library and its tests only.
LIBRARY_INTERNAL = re.compile(r"^ChatService/(.+/)?internal/")
LIBRARY_INSIDE = ("ChatService/", "Utility/", "Testing/")
# What the chat screens may not see through the library's headers: the XMPP layer and its internals.
SCREENS = "Chat/"
LIBRARY_PRIVATE = re.compile(r"^(Utility/IMCommon/|ChatService/(.+/)?internal/)")
TEST_FILE = re.compile(r"(_(test|fuzz|bench)\.cpp|TestSupport\.h)$")
TEST_PROGRAM_SOURCE = re.compile(r"_test\.cpp$")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_TOP_FOLDERS = {"build", "out"}

# The declarations of cmake/Modules.cmake: the kind of target, whether it compiles the .cpp files
# of its folder and SUBDIRS, the keyword naming its sources and the one naming its dependencies,
# and what it always links.
Declaration = collections.namedtuple("Declaration", "kind compiles_its_folders sources dependencies implied")
DECLARATIONS = {
    "project_library": Declaration("library", True, None, "DEPS", []),
    "project_tests": Declaration("tests", True, None, "LIBS", ["testkit_main"]),
    "project_fuzz_target": Declaration("fuzz", False, "SOURCE", "LIBS", ["fuzz_replay_main"]),
    "project_benchmark": Declaration("benchmark", False, "SOURCES", "LIBS", []),
}
DECLARATION_KEYWORDS = {"SUBDIRS", "DEPS", "LIBS", "SOURCE", "SOURCES", "CORPUS"}
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}
LIBRARY_KINDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE"}


def layer_of(path):
    best = None
    for prefix, layer in LAYERS.items():
        if path == prefix or path.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer)
    return best[1] if best else None


# ---- Reading the CMakeLists.txt files ----

COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")


def strip_comments(text):
    lines = []
    for line in text.splitlines():
        quoted = False
        for index, char in enumerate(line):
            if char == '"':
                quoted = not quoted
            elif char == "#" and not quoted:
                line = line[:index]
                break
        lines.append(line)
    return "\n".join(lines)


def commands(text):
    """(name, [arguments]) of every command call, in order; nested parentheses kept whole."""
    text = strip_comments(text)
    position = 0
    while True:
        match = COMMAND.search(text, position)
        if not match:
            return
        depth, index = 1, match.end()
        while index < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[index], 0)
            index += 1
        body = text[match.end():index - 1]
        yield match.group(1).lower(), re.findall(r'"[^"]*"|[^\s()]+', body)
        position = index


class Target:
    def __init__(self, name, kind):
        self.name = name
        self.kind = kind  # "library", "tests", "fuzz", "benchmark", "executable"
        self.globbed_folders = []  # folders whose .cpp files it compiles (libraries, tests)
        self.sources = set()  # files it names
        self.public = set()  # dependencies its users see too
        self.private = set()


def keyword_lists(arguments, keywords):
    """Splits `name KEY a b KEY2 c` into {KEY: [a, b], KEY2: [c]} (the name left out)."""
    lists, current = {}, None
    for argument in arguments[1:]:
        if argument in keywords:
            current = lists.setdefault(argument, [])
        elif current is not None:
            current.append(argument)
    return lists


def resolve_folder(folder, relative):
    parts = []
    for part in pathlib.PurePosixPath(folder, relative).parts:
        if part == "..":
            parts.pop()
        elif part != ".":
            parts.append(part)
    return "/".join(parts)


def read_targets(root):
    targets = {}
    for lists_file in sorted(root.rglob("CMakeLists.txt")):
        rel = lists_file.relative_to(root)
        if rel.parts[0] in SKIPPED_TOP_FOLDERS:
            continue
        folder = rel.parent.as_posix()
        folder = "" if folder == "." else folder
        variables = {"CMAKE_CURRENT_SOURCE_DIR": root.as_posix() + ("/" + folder if folder else ""),
                     "CMAKE_SOURCE_DIR": root.as_posix()}

        def expand(arguments):
            words = []
            for argument in arguments:
                argument = argument.strip('"')
                value = VARIABLE.sub(lambda m: variables.get(m.group(1), ""), argument)
                words.extend(value.split(";") if "${" in argument else [value])
            return [word for word in words if word]

        def source(path):
            prefix = root.as_posix() + "/"
            path = path[len(prefix):] if path.startswith(prefix) else resolve_folder(folder, path)
            return path

        for name, raw in commands(lists_file.read_text()):
            arguments = expand(raw)
            if not arguments:
                continue
            if name == "set":
                variables[arguments[0]] = ";".join(arguments[1:])
            elif name in DECLARATIONS:
                declaration = DECLARATIONS[name]
                target = targets[arguments[0]] = Target(arguments[0], declaration.kind)
                lists = keyword_lists(arguments, DECLARATION_KEYWORDS)
                if declaration.compiles_its_folders:
                    subfolders = [resolve_folder(folder, d) for d in lists.get("SUBDIRS", [])]
                    target.globbed_folders = [folder] + subfolders
                if declaration.sources:
                    target.sources.update(source(s) for s in lists.get(declaration.sources, []))
                # A library passes its dependencies on to its users; a program keeps them.
                dependencies = target.public if declaration.kind == "library" else target.private
                dependencies.update(lists.get(declaration.dependencies, []) + declaration.implied)
            elif name in ("add_executable", "add_library"):
                kind = "executable" if name == "add_executable" else "library"
                target = targets[arguments[0]] = Target(arguments[0], kind)
                target.sources.update(source(s) for s in arguments[1:]
                                      if s not in LIBRARY_KINDS and "." in s)
            elif name in ("target_link_libraries", "target_sources") and arguments[0] in targets:
                target, scope = targets[arguments[0]], "PUBLIC"
                for argument in arguments[1:]:
                    if argument in LINK_SCOPES:
                        scope = argument
                    elif name == "target_sources":
                        target.sources.add(source(argument))
                    elif scope == "PRIVATE":
                        target.private.add(argument)
                    else:
                        target.public.add(argument)
    return targets


# ---- Who owns a file, who may include what ----

class Ownership:
    def __init__(self, targets):
        self.targets = targets
        self.by_source = {}
        self.library_of_folder = {}
        self.tests_of_folder = {}
        self.program_of_folder = {}  # folders of programs without a library of their own
        for target in targets.values():
            for path in target.sources:
                self.by_source.setdefault(path, target.name)
                if target.kind != "library":
                    self.program_of_folder.setdefault(posix_parent(path), target.name)
            for folder in target.globbed_folders:
                table = self.library_of_folder if target.kind == "library" else self.tests_of_folder
                table.setdefault(folder, target.name)

    def nearest(self, table, folder):
        while True:
            if folder in table:
                return table[folder]
            if not folder:
                return None
            folder = posix_parent(folder)

    def owner(self, path):
        """The target a file belongs to, or None for files outside every target."""
        if path in self.by_source:
            return self.by_source[path]
        folder = posix_parent(path)
        if TEST_PROGRAM_SOURCE.search(path) or path.endswith("TestSupport.h"):
            tests = self.tests_of_folder.get(folder)
            if tests or TEST_PROGRAM_SOURCE.search(path):
                return tests
        return self.nearest(self.library_of_folder, folder) or self.program_of_folder.get(folder)

    def provider(self, path):
        """The target whose users may include this header."""
        if path in self.by_source and self.targets[self.by_source[path]].kind == "library":
            return self.by_source[path]
        return self.nearest(self.library_of_folder, posix_parent(path))

    def reachable(self, name):
        """The target and everything its users may include through it."""
        target = self.targets[name]
        seen = {name}
        pending = [d for d in target.public | target.private if d in self.targets]
        while pending:
            dependency = pending.pop()
            if dependency in seen:
                continue
            seen.add(dependency)
            pending.extend(d for d in self.targets[dependency].public if d in self.targets)
        return seen


def posix_parent(path):
    parent = pathlib.PurePosixPath(path).parent.as_posix()
    return "" if parent == "." else parent


def source_files(root):
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root)
        if file.suffix in SOURCE_SUFFIXES and rel.parts[0] not in SKIPPED_TOP_FOLDERS and file.is_file():
            yield rel.as_posix(), file


def includes(file):
    """(line number, included text, True for the angle-bracket form) of every #include."""
    for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            quoted = match.group(1) is not None
            yield number, match.group(1) if quoted else match.group(2), not quoted


def include_form_problem(rel, included, angled):
    """Why an include's form is refused, or None; `included` resolved from the root otherwise."""
    top = included.split("/")[0]
    if angled:
        if top in PROJECT_TOP_FOLDERS and "/" in included:
            return f"project header <{included}> is included with quotes from the repository root"
        return None
    if top in ("..", "."):
        return f'"{included}" climbs folders: include project headers from the repository root'
    return None


def resolved_includes(root, rel):
    """The project headers `rel` includes, as paths from the root."""
    file = root / rel
    if not file.is_file():
        return []
    found = []
    for _, included, angled in includes(file):
        if angled:
            continue
        if "/" not in included and (root / posix_parent(rel) / included).is_file():
            included = f"{posix_parent(rel)}/{included}" if posix_parent(rel) else included
        found.append(included)
    return found


def private_chain(root, header, memo, path=()):
    """The include chain from `header` to the first private library header it leads to, or None."""
    if header in memo:
        return memo[header]
    memo[header] = None  # a cycle of headers leads nowhere new
    chain = None
    for included in resolved_includes(root, header):
        if LIBRARY_PRIVATE.match(included):
            chain = (header, included)
            break
        below = private_chain(root, included, memo)
        if below:
            chain = (header,) + below
            break
    memo[header] = chain
    return chain


def dependency_cycles(targets):
    """Each cycle of the targets' dependencies once, as a list of names (first name repeated last)."""
    cycles, state = [], {}

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        target = targets[name]
        for dependency in sorted(target.public | target.private):
            if dependency not in targets:
                continue
            if state.get(dependency) == "open":
                cycles.append(path[path.index(dependency):] + [dependency])
            elif dependency not in state:
                visit(dependency, path)
        path.pop()
        state[name] = "done"

    for name in sorted(targets):
        if name not in state:
            visit(name, [])
    return cycles


def check(root):
    """Every crossing include, as "path:line: reason" texts."""
    targets = read_targets(root)
    ownership = Ownership(targets)
    reachable = {}
    problems = [f"CMakeLists: dependency cycle {' -> '.join(cycle)}" for cycle in dependency_cycles(targets)]

    def check_includes(rel, file, owner, via=""):
        own_layer = layer_of(rel)
        allowed_layers = ALLOWED.get(own_layer, set()) | {own_layer}
        if TEST_FILE.search(rel):
            allowed_layers = allowed_layers | {"testing"}
        for number, included, angled in includes(file):
            where = f"{rel}:{number}: " + (f"(through {via}) " if via else "")
            form = include_form_problem(rel, included, angled)
            if form:
                problems.append(where + form)
                continue
            if angled:
                continue
            if "/" not in included and (root / posix_parent(rel) / included).is_file():
                included = f"{posix_parent(rel)}/{included}" if posix_parent(rel) else included
            if LIBRARY_INTERNAL.match(included) and not rel.startswith(LIBRARY_INSIDE):
                problems.append(f"{where}{included} is internal to the chat library")
                continue
            if rel.startswith(SCREENS) and included.startswith(("ChatService/", "Utility/")):
                chain = (included,) if LIBRARY_PRIVATE.match(included) else private_chain(root, included, private_memo)
                if chain:
                    problems.append(f"{where}the chat screens may not see {chain[-1]}: {' -> '.join(chain)}")
                    continue
            target_layer = layer_of(included)
            if own_layer is not None and target_layer is not None and target_layer not in allowed_layers:
                problems.append(f"{where}{own_layer} may not include {included} ({target_layer})")
                continue
            if owner is None or not (root / included).is_file():
                continue
            provider = ownership.provider(included)
            same_folder = posix_parent(included) == posix_parent(rel)
            if provider is not None and not same_folder and provider not in reachable[owner]:
                problems.append(f"{where}{owner} does not depend on {provider} ({included})")
            # What a test-support header includes must be there for every test that includes it:
            # test programs pass nothing on to each other.
            if included.endswith("TestSupport.h") and (included, owner) not in seen_support:
                seen_support.add((included, owner))
                if ownership.owner(included) != owner:
                    check_includes(included, root / included, owner, via or rel)

    seen_support = set()
    private_memo = {}
    for rel, file in source_files(root):
        owner = ownership.owner(rel)
        if owner is None and layer_of(rel) is not None:
            problems.append(f"{rel}: no target owns this file")
        if owner is not None and owner not in reachable:
            reachable[owner] = ownership.reachable(owner)
        check_includes(rel, file, owner)
    return problems


def main(argv):
    repository = pathlib.Path(__file__).resolve().parent.parent
    root = pathlib.Path(argv[1]).resolve() if len(argv) > 1 else repository
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} include(s) cross the layers or the targets' dependencies")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
