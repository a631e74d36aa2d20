/*
 * Turns the text of a --map list into upper-case ranges, then flags the levels they cover. Range
 * ends and level names are compared through the same split into a digit-free pattern and numbers,
 * so parsing and matching follow one rule. A malformed item stops the run during parsing, and a
 * name no level has stops it before any flag is set.
 */
#include "app/level_selection.h"

#include <algorithm>
#include <cstdint>

#include "core/failure.h"

namespace {

constexpr std::size_t kLongestName = 8;

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A name taken apart: its text with each run of digits as "#", and the
// numbers those runs read as.
struct Numbering {
    std::string pattern;
    std::vector<std::uint64_t> numbers;
};

// E1M9 gives "E#M#" with {1, 9}. MAP07 and MAP7 both give "MAP#" with {7}, as leading zeros add
// nothing.
Numbering NumberingOf(const std::string& name) {
    Numbering numbering;
    for (std::size_t at = 0; at < name.size();) {
        if (!IsDigit(name[at])) {
            numbering.pattern += name[at++];
            continue;
        }
        std::uint64_t number = 0;
        for (; at < name.size() && IsDigit(name[at]); ++at) {
            number = number * 10 + static_cast<std::uint64_t>(name[at] - '0');
        }
        numbering.pattern += '#';
        numbering.numbers.push_back(number);
    }
    return numbering;
}

// Blanks are refused, not trimmed, so "MAP01, MAP02" fails at its second item.
bool IsLevelName(const std::string& text) {
    return !text.empty() && text.size() <= kLongestName &&
           text.find_first_of(",- ") == std::string::npos;
}

LevelRange ParseItem(const std::string& item) {
    const std::size_t dash = item.find('-');
    const std::string first = item.substr(0, dash);
    // Only the first dash splits: "A-B-C" leaves "B-C" as the last name, which is then refused.
    const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
    if (!IsLevelName(first) || !IsLevelName(last)) {
        StopWithError("error: --map: \"" + item +
                      "\" is not a level name or a range of them, such as MAP03-MAP05");
    }
    const Numbering from = NumberingOf(first);
    const Numbering to = NumberingOf(last);
    if (from.pattern != to.pattern) {
        StopWithError("error: --map: " + item + " is no range: its ends are not numbered alike");
    }
    // Vectors compare from the left, so {1, 9} comes before {2, 1}; equal ends pass.
    if (from.numbers > to.numbers) {
        StopWithError("error: --map: " + item + " runs backwards; write " + last + "-" + first);
    }
    return {first, last};
}

bool NamesALevel(const std::string& name, std::span<const LevelEntries> levels) {
    return std::any_of(levels.begin(), levels.end(),
                       [&](const LevelEntries& level) { return UpperCase(level.name) == name; });
}

}  // namespace

std::vector<LevelRange> ParseLevelList(const std::string& list) {
    std::vector<LevelRange> ranges;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // Without a further comma the count is huge and substr stops at the end of the text. A
        // trailing comma yields an empty item, which is refused.
        ranges.push_back(ParseItem(UpperCase(list.substr(start, comma - start))));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ranges;
}

bool Covers(const LevelRange& range, const std::string& levelName) {
    const std::string upper = UpperCase(levelName);
    // A single name must match as text: MAP7 does not cover MAP07, though MAP1-MAP9 does.
    if (range.first == range.last) return upper == range.first;
    const Numbering name = NumberingOf(upper);
    const Numbering first = NumberingOf(range.first);
    if (name.pattern != first.pattern) return false;
    return first.numbers <= name.numbers && name.numbers <= NumberingOf(range.last).numbers;
}

std::vector<bool> SelectLevels(std::span<const LevelRange> list,
                               std::span<const LevelEntries> levels) {
    for (const LevelRange& range : list) {
        // Only the ends must exist; gaps between them are allowed.
        for (const std::string& name : {range.first, range.last}) {
            if (!NamesALevel(name, levels)) {
                StopWithInputError("--map names " + name + ", but no level has that name");
            }
        }
    }
    std::vector<bool> selected;
    for (const LevelEntries& level : levels) {
        // Overlapping ranges still give a level one flag, in level order.
        selected.push_back(std::any_of(list.begin(), list.end(), [&](const LevelRange& range) {
            return Covers(range, level.name);
        }));
    }
    return selected;
}
