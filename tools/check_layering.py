#!/usr/bin/env python3
"""Fails when a project #include crosses the layering of the architecture.

Project headers are included from the repository root ("Platform/Core/Clock.h"). Each file
belongs to the layer of the longest folder prefix below; it may include its own layer and the
layers that layer may use. Tests, fuzz targets and benchmarks may also use the test kit.
"""
import pathlib
import re
import sys

PLATFORM = ["core", "net", "graphics", "ui", "media", "device", "shell"]
LAYERS = {  # folder prefix -> layer
    "Platform/Core": "core",
    "Platform/Net": "net",
    "Platform/Graphics": "graphics",
    "Platform/UI": "ui",
    "Platform/Media": "media",
    "Platform/Device": "device",
    "Platform/Shell": "shell",
    "ChatService": "chat",
    "Utility": "chat",
    "LiveVideo/player": "liveplayer",
    "LiveVideo/media": "live",
    "LiveVideo/cloudApiRequest": "live",
    "LiveVideo": "app",
    "App": "app",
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
    "shell": set(PLATFORM),
    "chat": {"core", "net", "graphics", "media"},
    "live": {"core", "net", "graphics", "media"},
    # The player's controller is a view controller and its video view a view.
    "liveplayer": {"core", "net", "graphics", "ui", "media", "live"},
    "app": set(PLATFORM) | {"chat", "live", "liveplayer"},
    "chatui": set(PLATFORM) | {"chat", "live", "liveplayer", "app"},
    "testing": set(LAYERS.values()),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST_FILE = re.compile(r"_(test|fuzz|bench)\.cpp$")


def layer_of(path):
    best = None
    for prefix, layer in LAYERS.items():
        if path == prefix or path.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer)
    return best[1] if best else None


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".hpp", ".cpp", ".cc") or "build" in file.parts[len(root.parts):][:1]:
            continue
        rel = file.relative_to(root).as_posix()
        own = layer_of(rel)
        if own is None:
            continue
        allowed = ALLOWED[own] | {own}
        if TEST_FILE.search(rel):
            allowed = allowed | {"testing"}
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = layer_of(match.group(1))
            if target is not None and target not in allowed:
                problems.append(f"{rel}:{number}: {own} may not include {match.group(1)} ({target})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} include(s) cross the layers")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
