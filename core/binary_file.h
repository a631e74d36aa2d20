// Files of bytes: the input, read at byte offsets, and the output, written
// sequentially through a block of its own into a temporary file beside its
// final name and moved into place only once it is complete. An output that
// is never committed (any stop or failure on the way) is removed, so an
// existing file of that name, the input included, is never touched by a
// failed run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"

struct InputFile {
    int descriptor = -1;
    std::int64_t size = 0;
    std::string path;  // as opened, for the failure reports

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
};

// Opens `path` for reading; an error is an unhandled failure.
void OpenInput(InputFile& file, const std::string& path);

// Reads `count` bytes at `offset`. Bytes beyond the end the file had when it
// was opened are left zero: a read that runs past the end returns what
// exists. A file that has become shorter since it was opened (another
// program changed it) is an unhandled failure, never a run of zeros.
std::vector<std::uint8_t> ReadBytes(const InputFile& file, std::int64_t offset, std::int64_t count);

// The same bytes put at `bytes`, which has room for `count`.
void ReadBytesInto(const InputFile& file, std::int64_t offset, std::int64_t count,
                   std::uint8_t* bytes);

// The bytes appended gather in a block of kOutputBlock bytes, which goes to
// the file as soon as it is full, the last one when the output is
// committed; every write names its offset, so the descriptor's own position
// never matters.
inline constexpr std::size_t kOutputBlock = 1 << 16;

// The most bytes a WAD holds: its offsets and sizes are signed 32-bit.
inline constexpr std::int64_t kLargestWad = 2147483647;

// Thrown by an output that would grow past kLargestWad: the run, which
// knows the output's name, stops with an error line.
struct OutputPastWadLimit {};

struct OutputFile {
    int descriptor = -1;
    // The bytes appended after the first `written` bytes of the file: less
    // than a block, in storage of a block's size.
    std::vector<std::uint8_t> pending;
    std::int64_t written = 0;
    std::string finalPath;
    // The folder the output is made in, opened, and the temporary file's
    // name there: it is created, removed and renamed through the folder,
    // wherever the folder is moved meanwhile.
    int folder = -1;
    std::string temporaryName;
    unsigned permissions = 0;
    bool replacesFile = false;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Starts the output that will replace `path`: a new temporary file in the
// same directory. An error is an unhandled failure. Until the output is
// committed or dropped, a signal that would end the process (a hangup, an
// interrupt, a quit, a termination, a crash, ...) first removes the file,
// then ends it as the signal would; a signal ignored at the start stays
// ignored.
void CreateOutput(OutputFile& file, const std::string& path);

// Appends `count` bytes at the end of the output. Every way of adding
// bytes to an output throws OutputPastWadLimit before it would pass
// kLargestWad, writing none of them.
void WriteBytes(OutputFile& file, const void* data, std::size_t count);

// Writes the whole blocks of what is pending.
void WriteWholeBlocks(OutputFile& file);

// How many bytes can be appended before the block is full.
inline std::size_t RoomInBlock(const OutputFile& file) {
    return kOutputBlock - file.pending.size() % kOutputBlock;
}

// Throws OutputPastWadLimit when `count` more bytes would take the output
// past kLargestWad.
inline void CheckRoomInWad(const OutputFile& file, std::size_t count) {
    const auto length = file.written + static_cast<std::int64_t>(file.pending.size());
    if (static_cast<std::int64_t>(count) > kLargestWad - length) throw OutputPastWadLimit{};
}

// Appends `count` zero bytes and hands them to `fill` to be put in place, as
// WriteBytes would append them: so a lump can be encoded straight into the
// output. `fill` gets a pointer to the first of them. Bytes that do not fit
// in the block are filled in storage of their own first.
template <typename Fill>
void AppendFilled(OutputFile& file, std::size_t count, Fill fill) {
    CheckRoomInWad(file, count);
    if (count > RoomInBlock(file)) {
        std::vector<std::uint8_t> bytes(count);
        fill(bytes.data());
        WriteBytes(file, bytes.data(), count);
        return;
    }
    const std::size_t start = file.pending.size();
    file.pending.resize(start + count);
    fill(file.pending.data() + start);
    WriteWholeBlocks(file);
}

// The output's current length, which is also where the next bytes go; it
// never passes kLargestWad.
std::int32_t OutputLength(OutputFile& file);

// Overwrites bytes appended earlier, at `offset`; the next bytes still go at
// the end.
void WriteBytesAt(OutputFile& file, std::int32_t offset, const void* data, std::size_t count);

// Cuts the output back to its first `length` bytes, which are kept; the
// next bytes go after them. Bytes cut off before they were written are
// never written.
void CutOutput(OutputFile& file, std::int32_t length);

// Writes what is pending, closes the temporary file and renames it over the
// final name, with the permission bits of the file it replaces. A file that
// replaces another (the input itself, in place) first goes to the disk, so
// that a crash just after the rename cannot leave an empty file where the
// old one stood.
void CommitOutput(OutputFile& file);

// Throws the unhandled failure for an errno value met while opening or
// creating `path`; a missing directory reads "Path not found". `doing`
// follows the address, `place`: what was being done, and to which file.
[[noreturn]] void FailToOpen(const std::string& path, int errorNumber, const std::string& doing,
                             FailurePlace place);
