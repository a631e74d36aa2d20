/*
 * Turns what goes wrong in a run into exceptions, and those into the text and exit status the run
 * ends with. The Fail functions throw an UnhandledFailure carrying a message, an optional
 * explanation and a place, which PlaceOf derives from a source path and line. Whoever catches it
 * hands it to ReportUnhandledFailure, which prints one line, may wait for a key, and returns the
 * status. StopWithError and StopWithInputError end a run by exceptions of their own, without a
 * place.
 */
#include "core/failure.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/console.h"

namespace {

// The source tree's directory, with its final slash: this file's own path
// without "core/failure.cpp". Empty when the compiler gave a path of another
// shape (a relative one already is relative to the tree).
std::string_view SourceRoot() {
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "core/failure.cpp";
    // The length is tested first because the subtraction is unsigned and would wrap for a path
    // shorter than the tail.
    if (self.size() < tail.size() || self.substr(self.size() - tail.size()) != tail) return {};
    // The view points into the `__FILE__` literal, which lives as long as the program, so
    // returning it is sound.
    return self.substr(0, self.size() - tail.size());
}

// A fixed "segment" per source file, so each place keeps its address.
std::uint16_t SegmentOf(std::string_view fileName) {
    std::uint16_t hash = 0x1F3D;
    // Arithmetic is kept modulo 65536: from 0x1F3D, the name "a" gives 7997 * 31 + 97 = 248004,
    // kept as 0xC8C4. The cast to unsigned char gives bytes above 127 the same value whether or
    // not plain char is signed.
    for (const char c : fileName)
        hash = static_cast<std::uint16_t>(hash * 31u + static_cast<unsigned char>(c));
    return hash;
}

std::string Hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

bool BothStreamsAreTerminals() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

// Discards pending key presses and waits for one, without echo.
void WaitForKeyPress() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // Without ICANON, read returns on a single key instead of waiting for a whole line.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // Keys typed before the prompt would otherwise answer it at once.
    tcflush(STDIN_FILENO, TCIFLUSH);
    char key = 0;
    [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

std::string SourceRelativePath(const std::string& file) {
    const std::string_view root = SourceRoot();
    if (!root.empty() && file.size() > root.size() && file.compare(0, root.size(), root) == 0) {
        return file.substr(root.size());
    }
    return file;
}

FailurePlace PlaceOf(const char* file, int line) {
    return {SegmentOf(SourceRelativePath(file)), static_cast<std::uint16_t>(line)};
}

FailurePlace FailurePlace::Here(const char* file, int line) { return PlaceOf(file, line); }

void Fail(const std::string& message, FailurePlace place) { FailExplained(message, "", place); }

void FailExplained(const std::string& message, const std::string& explanation, FailurePlace place) {
    throw UnhandledFailure(message, place, explanation);
}

void FailOverLimit(const ArrayOverLimit& over, const std::string& explanation, FailurePlace place) {
    throw UnhandledFailure(kSubscriptOutOfRange, place, explanation, over);
}

std::string ShortLumpExplanation(const LumpTooShort& shortLump) {
    return shortLump.lump + ": " + std::to_string(shortLump.bytes) +
           " bytes, less than one record of " + std::to_string(shortLump.recordSize);
}

void FailLumpTooShort(const LumpTooShort& shortLump, FailurePlace place) {
    UnhandledFailure failure(kSubscriptOutOfRange, place, ShortLumpExplanation(shortLump));
    failure.tooShort = shortLump;
    throw failure;
}

std::string FailureMessageForErrno(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "File not found";
        case ENOTDIR:
            return "Path not found";
        case EACCES:
        case EPERM:
        case EROFS:
            return "Permission denied";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "Disk full";
        case ENOMEM:
            return "Out of memory";
        case EMFILE:
        case ENFILE:
            return "Too many files";
        case ENAMETOOLONG:
        case EINVAL:
            return "Bad file name";
        case EISDIR:
        case EBUSY:
        case ETXTBSY:
            return "Path/File access error";
        default:
            return "Device I/O error";
    }
}

void FailWithErrnoWhile(int errorNumber, const std::string& doing, FailurePlace place) {
    FailExplained(FailureMessageForErrno(errorNumber), doing, place);
}

void StopWithError(const std::string& line) {
    // Printed before the throw, since RunStop carries only the exit status.
    PrintLine(line);
    throw RunStop{kExitError};
}

// Prints nothing itself; InputErrorLine joins the reason to the input's name.
void StopWithInputError(const std::string& reason) { throw InputError{reason}; }

std::string InputErrorLine(const std::string& inputName, const InputError& error) {
    return "error: " + inputName + ": " + error.reason;
}

std::string FailureReportLine(const UnhandledFailure& failure) {
    std::string line = std::string(failure.what()) + " in line 0 of module KORVANE at address " +
                       Hex4(failure.place.segment) + ":" + Hex4(failure.place.offset);
    if (!failure.explanation.empty()) line += " (" + failure.explanation + ")";
    return line;
}

int ReportUnhandledFailure(const UnhandledFailure& failure) {
    PrintLine("");
    PrintLine(FailureReportLine(failure));
    // With either stream redirected there is no wait, so a scripted run does not hang on a key.
    if (BothStreamsAreTerminals()) {
        PrintLine("");
        std::fputs("Hit any key to return to system", stdout);
        // The prompt has no line end, so a line-buffered terminal would not show it before the
        // wait.
        FlushConsole();
        WaitForKeyPress();
        PrintLine("");
    }
    FlushConsole();
    return kExitUnhandledFailure;
}
