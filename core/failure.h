// How a run stops. Two kinds of stop unwind to the entry point as
// exceptions, so every open file is closed (and a half-written output
// removed) on the way out:
//  - RunStop: a stop the program makes itself, after its own message,
//    with a chosen exit status (success for the usage text, kExitError
//    for errors).
//  - UnhandledFailure: a failure the program does not test for itself
//    (file system, memory, array limits); reported with its place and
//    exit status kExitUnhandledFailure. HACKING.md, "The error rule",
//    says which is which.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

inline constexpr int kExitSuccess = 0;
// An input or command line the program refuses, after its "error:" line.
inline constexpr int kExitError = 1;
// A run over every level of a WAD wrote its output but kept some level
// it was to build as it was.
inline constexpr int kExitLevelsKept = 2;
inline constexpr int kExitUnhandledFailure = 255;

struct RunStop {
    int exitStatus;
};

// The address a failure report gives: two 16-bit words, shown as
// XXXX:XXXX. The failures users meet have theirs fixed in
// core/failure_places.h; any other place is named by its position in the
// sources (Here).
struct FailurePlace {
    std::uint16_t segment;
    std::uint16_t offset;

    // The caller's position: the segment is a hash of its file's path
    // relative to the source tree (so every build of one commit gives the
    // same address, wherever the tree was checked out), the offset its
    // line. It moves when the code does.
    static FailurePlace Here(const char* file = __builtin_FILE(), int line = __builtin_LINE());

    friend bool operator==(const FailurePlace&, const FailurePlace&) = default;
};
// The place Here gives for `line` of the source `file`.
FailurePlace PlaceOf(const char* file, int line);

// `file` as a path relative to the source tree: the part after the tree's
// own directory, or the path unchanged when it lies outside.
std::string SourceRelativePath(const std::string& file);

// An array that was to hold more records than it may: which array, how many
// records it was to hold and how many it may, the figures its report gives.
struct ArrayOverLimit {
    std::string array;   // the array's lump name: "SIDEDEFS", "directory", "BLOCKMAP"
    std::string noun;    // what it holds, in a sentence: "sidedefs", "blockmap blocks"
    std::int32_t count;  // the records it was to hold
    std::int32_t limit;  // the most it may hold

    friend bool operator==(const ArrayOverLimit&, const ArrayOverLimit&) = default;
};

// A lump of the level too short to hold one record: which lump, its size
// and the size of one record.
struct LumpTooShort {
    std::string lump;  // "THINGS"
    std::int32_t bytes;
    std::int32_t recordSize;

    friend bool operator==(const LumpTooShort&, const LumpTooShort&) = default;
};

// What the report says of it: "THINGS: 4 bytes, less than one record of 10".
std::string ShortLumpExplanation(const LumpTooShort& shortLump);

struct UnhandledFailure : std::runtime_error {
    FailurePlace place;
    // Shown in parentheses after the address when not empty: which array or
    // lump went over which limit, so a map author knows what to work on.
    std::string explanation;
    // Set when an array would have gone over its size limit: the failure's
    // figures, for a caller that acts on them (the explanation says them).
    std::optional<ArrayOverLimit> overLimit;
    // Set when a lump of the level is too short for one record.
    std::optional<LumpTooShort> tooShort;

    UnhandledFailure(const std::string& message, FailurePlace where, std::string why = "",
                     std::optional<ArrayOverLimit> over = std::nullopt)
        : std::runtime_error(message),
          place(where),
          explanation(std::move(why)),
          overLimit(std::move(over)) {}
};

// Throws the unhandled failure `message` at `place`.
[[noreturn]] void Fail(const std::string& message, FailurePlace place = FailurePlace::Here());

// The same with an explanation after the address, such as
// "SIDEDEFS: 2209 records, at most 2184".
[[noreturn]] void FailExplained(const std::string& message, const std::string& explanation,
                                FailurePlace place = FailurePlace::Here());

// Throws "Subscript out of range" for the array `over`, with `explanation`
// after the address.
[[noreturn]] void FailOverLimit(const ArrayOverLimit& over, const std::string& explanation,
                                FailurePlace place);

// Throws "Subscript out of range" for `shortLump`, explained.
[[noreturn]] void FailLumpTooShort(const LumpTooShort& shortLump, FailurePlace place);

// Throws the unhandled failure that matches the C library's errno value,
// with `doing` after the address: what was being done, and to which file,
// as in "writing /maps/out.wad".
[[noreturn]] void FailWithErrnoWhile(int errorNumber, const std::string& doing, FailurePlace place);

// The report's message text for an errno value ("Disk full", ...).
std::string FailureMessageForErrno(int errorNumber);

// The report line of `failure`: "<message> in line 0 of module KORVANE at
// address XXXX:XXXX", then " (<explanation>)" when it has one.
std::string FailureReportLine(const UnhandledFailure& failure);

// An input the program cannot build a level from. It unwinds to the run,
// which knows the input's name and prints the error line there.
struct InputError {
    std::string reason;
    // Set when the level needs more records of a kind than the format holds.
    std::optional<ArrayOverLimit> overLimit = std::nullopt;
};

// Stops the run with the InputError `reason`: the run prints
// InputErrorLine and ends with kExitError.
[[noreturn]] void StopWithInputError(const std::string& reason);

// "error: <input name>: <reason>", the name as messages show it.
std::string InputErrorLine(const std::string& inputName, const InputError& error);

// Prints `line` as an ordinary line and stops the run with kExitError.
[[noreturn]] void StopWithError(const std::string& line);

// Prints the unhandled-failure report for `failure` (and, on an interactive
// console, waits for a key press). Returns kExitUnhandledFailure.
int ReportUnhandledFailure(const UnhandledFailure& failure);

inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
