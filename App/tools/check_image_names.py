#!/usr/bin/env python3
"""Checks that every picture the app's code names is in Resources/images.

A name counts as used when the code passes it to Image::named (or any `named("…")` call),
lists it in a braced list held by a variable whose name says pictures (pic, image, icon, img),
or builds it from a text and a number just before a named() call ("welcome" + std::to_string(i)),
in which case some picture of that stem and a number must exist. Tests are not scanned.
A resource answers to a name as Image::named does: "name", "name.png" and "name@2x.png" alike.

Usage: check_image_names.py [REPOSITORY]   exits 1 naming each missing picture and where it is used
"""
import os
import re
import sys

SCANNED = ("App", "Chat", "LiveVideo")
NAMED_CALL = re.compile(r'\b(?:\w*Named|named)\(\s*"([^"]+)"\s*\)')
PICTURE_LIST = re.compile(r'\b\w*(?:pic|image|icon|img)\w*\s*=\s*\{([^{}]*)\}', re.IGNORECASE | re.DOTALL)
NUMBERED = re.compile(r'"([A-Za-z][\w.\-]*)"\s*\+\s*std::to_string\(')
NAMED_VARIABLE = re.compile(r'\b(?:\w*Named|named)\(\s*[A-Za-z_]\w*\s*\)')
LITERAL = re.compile(r'"([^"\\]+)"')


def stem(file_name):
    base = re.sub(r'\.(png|jpg|jpeg|gif)$', '', file_name, flags=re.IGNORECASE)
    return re.sub(r'@[23]x$', '', base)


def resource_stems(images):
    return {stem(name) for name in os.listdir(images)}


def sources(root):
    for top in SCANNED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")) and not name.endswith("_test.cpp"):
                    yield os.path.join(folder, name)


def uses(path):
    """(name, line, numbered) for every picture name the file uses."""
    text = open(path, encoding="utf-8").read()
    line_of = lambda offset: text.count("\n", 0, offset) + 1
    for match in NAMED_CALL.finditer(text):
        yield stem(match.group(1)), line_of(match.start()), False
    for match in PICTURE_LIST.finditer(text):
        for literal in LITERAL.finditer(match.group(1)):
            yield stem(literal.group(1)), line_of(match.start(1) + literal.start()), False
    lines = text.split("\n")
    for match in NUMBERED.finditer(text):
        line = line_of(match.start())
        if any(NAMED_VARIABLE.search(l) for l in lines[line - 1:line + 3]):
            yield match.group(1), line, True


def missing(root):
    stems = resource_stems(os.path.join(root, "Resources", "images"))
    for path in sources(root):
        for name, line, numbered in uses(path):
            found = (any(re.fullmatch(re.escape(name) + r'\d+', s) for s in stems) if numbered
                     else name in stems)
            if not found:
                yield os.path.relpath(path, root), line, name + ("<number>" if numbered else "")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    problems = list(missing(root))
    for path, line, name in problems:
        print("%s:%d: no picture \"%s\" in Resources/images" % (path, line, name))
    if problems:
        return 1
    print("every picture the code names is in Resources/images")
    return 0


if __name__ == "__main__":
    sys.exit(main())
