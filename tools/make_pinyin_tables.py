#!/usr/bin/python3
"""Makes Chat/Search/PinyinTables.cpp, the constant tables of the Chinese-to-pinyin conversion.

The readings come from ICU's Han-Latin transform, run through Debian's icu-devtools `uconv`
("Han-Latin; Latin-ASCII; Upper": toneless, "ü" written "U"), once per character:

- GB2312 level one (codes 1601 to 5589; code = row * 100 + column) is ordered by pinyin, so its
  position decides a reading: the readings that keep that order (the longest non-decreasing run
  through the level) stand; a character whose own reading breaks it (a polyphone that GB2312
  files under its other reading, such as the CHANG of "长") takes the syllable of the readings on
  both sides when they agree, and keeps its own where it sits between two syllables (佛, 谁).
  Consecutive codes of one syllable make one range; a syllable that runs over the end of a row
  makes two.
- GB2312 level two (5601 to 8794) is ordered by radical: each code takes its own reading.
- A few codes answer as the established tables do, whatever ICU reads (FIXED_ROWS).
- The initials: the first letter of the reading of each character U+4E00 to U+9FA5, lower case,
  or "#" for a character without one.

Usage: tools/make_pinyin_tables.py [--check]   (--check compares with the committed file)
"""
import bisect
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "Chat/Search/PinyinTables.cpp"
TRANSFORM = "Han-Latin; Latin-ASCII; Upper"
LEVEL_ONE = (1601, 5589)
LEVEL_TWO = (5601, 8794)
FIRST_HAN, LAST_HAN = 0x4E00, 0x9FA5

# Codes whose answer is fixed here rather than read through ICU. The tables that name lists were
# sorted and sectioned by give these characters no syllable, so they add nothing to a name's
# pinyin; ICU would read them BI and JI and move names between sections.
FIXED_ROWS = {
    1738: "",  # 逼, at the head of the BI run of level one
    5602: "",  # 丌, level two
}


def readings(characters):
    """The ICU reading of each character, or "" when ICU gives it none."""
    text = "".join(c + "\n" for c in characters)
    result = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", TRANSFORM],
                            input=text.encode(), capture_output=True, check=True)
    lines = result.stdout.decode().split("\n")[:-1]
    if len(lines) != len(characters):
        sys.exit("uconv gave %d lines for %d characters" % (len(lines), len(characters)))
    return [line if line.isascii() and line.isalpha() else "" for line in lines]


def gb2312_characters(first, last):
    """(code, character) of every assigned GB2312 code from first to last."""
    found = []
    for code in range(first, last + 1):
        row, column = divmod(code, 100)
        if not 1 <= column <= 94:
            continue
        try:
            found.append((code, bytes([row + 160, column + 160]).decode("gb2312")))
        except UnicodeDecodeError:
            pass
    return found


def ordered_positions(values):
    """Indexes of one longest non-decreasing subsequence (always the same one for the same input)."""
    tails, tail_index, previous = [], [], [None] * len(values)
    for i, value in enumerate(values):
        at = bisect.bisect_right(tails, value)
        if at == len(tails):
            tails.append(value)
            tail_index.append(i)
        else:
            tails[at] = value
            tail_index[at] = i
        previous[i] = tail_index[at - 1] if at else None
    kept, i = [], tail_index[-1] if tail_index else None
    while i is not None:
        kept.append(i)
        i = previous[i]
    return set(kept)


def level_one_syllables(codes, spelled):
    kept = ordered_positions([s if s else "" for s in spelled])
    kept = {i for i in kept if spelled[i]}
    result = []
    for i in range(len(codes)):
        if i in kept:
            result.append(spelled[i])
            continue
        before = next((spelled[j] for j in range(i - 1, -1, -1) if j in kept), "")
        after = next((spelled[j] for j in range(i + 1, len(codes)) if j in kept), "")
        result.append(before if before == after else spelled[i])
    return result


def ranges(codes, syllables):
    found = []
    for code, syllable in zip(codes, syllables):
        if not syllable:
            continue
        if found and found[-1][2] == syllable and found[-1][1] == code - 1:
            found[-1][1] = code
        else:
            found.append([code, code, syllable])
    return found


def generate():
    one = gb2312_characters(*LEVEL_ONE)
    two = gb2312_characters(*LEVEL_TWO)
    han = [chr(c) for c in range(FIRST_HAN, LAST_HAN + 1)]
    spelled = readings([c for _, c in one] + [c for _, c in two] + han)
    one_spelled = spelled[:len(one)]
    two_spelled = spelled[len(one):len(one) + len(two)]
    han_spelled = spelled[len(one) + len(two):]

    one_codes = [code for code, _ in one]
    one_syllables = [FIXED_ROWS.get(code, syllable)
                     for code, syllable in zip(one_codes, level_one_syllables(one_codes, one_spelled))]
    one_ranges = ranges(one_codes, one_syllables)
    syllables = sorted({r[2] for r in one_ranges} | {s for s in two_spelled if s})
    number = {s: i + 1 for i, s in enumerate(syllables)}  # 0: no syllable
    two_by_code = {code: FIXED_ROWS.get(code, syllable) for (code, _), syllable in zip(two, two_spelled)}
    initials = "".join(s[0].lower() if s else "#" for s in han_spelled)

    out = ["// Generated by tools/make_pinyin_tables.py from ICU's Han-Latin transform; do not edit.",
           "#include \"Chat/Search/PinyinTables.h\"", "", "#include <array>", "", "namespace chatui::pinyin_tables {", "",
           "namespace {", "",
           "constexpr std::array<std::string_view, %d> kSyllableTable{{" % (len(syllables) + 1), '    "",']
    line = "   "
    for s in syllables:
        item = ' "%s",' % s
        if len(line) + len(item) > 99:
            out.append(line)
            line = "   "
        line += item
    out += [line, "}};", "",
            "constexpr std::array<LevelOneRange, %d> kLevelOneTable{{" % len(one_ranges)]
    for first, last, syllable in one_ranges:
        out.append("    {%d, %d, %d},  // %s" % (first, last, number[syllable], syllable))
    out += ["}};", "", "constexpr std::array<std::uint16_t, %d> kLevelTwoTable{{" % (LEVEL_TWO[1] - LEVEL_TWO[0] + 1)]
    values = [str(number.get(two_by_code.get(code, ""), 0)) for code in range(LEVEL_TWO[0], LEVEL_TWO[1] + 1)]
    for start in range(0, len(values), 20):
        out.append("    " + ", ".join(values[start:start + 20]) + ",")
    out += ["}};", "", "}  // namespace", "",
            "const std::span<const std::string_view> kSyllables{kSyllableTable};",
            "const std::span<const LevelOneRange> kLevelOne{kLevelOneTable};",
            "const std::span<const std::uint16_t, kLevelTwoLast - kLevelTwoFirst + 1> kLevelTwo{kLevelTwoTable};",
            "", "const std::string_view kInitials ="]
    for start in range(0, len(initials), 90):
        out.append('    "%s"' % initials[start:start + 90])
    out[-1] += ";"
    out += ["", "}  // namespace chatui::pinyin_tables", ""]
    return "\n".join(out)


def main():
    text = generate()
    if sys.argv[1:] == ["--check"]:
        if OUTPUT.read_text() != text:
            sys.exit("%s differs from what tools/make_pinyin_tables.py makes" % OUTPUT.relative_to(ROOT))
        return
    OUTPUT.write_text(text)


if __name__ == "__main__":
    main()
