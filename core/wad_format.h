// The WAD file's header and the helpers for its 8-byte name fields, shared
// by the reader, the writer and the tools that build WAD files.
#pragma once

#include <cstdint>
#include <string>

struct WadHeader {
    char identification[4];
    std::int32_t lumpCount;
    std::int32_t directoryOffset;
};

inline constexpr int kWadHeaderSize = 12;

// `text` without the blanks (space characters only) at its ends. Names are
// compared and written without them.
inline std::string TrimBlanks(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The text of an 8-byte name field: blanks trimmed from both ends first,
// then cut before the first NUL (so blanks before a NUL survive).
inline std::string CleanName(const std::string& field) {
    const std::string trimmed = TrimBlanks(field);
    return trimmed.substr(0, trimmed.find('\0'));
}

// `name` without blanks at its ends, NUL-padded or cut to `length` bytes.
inline std::string PadName(const std::string& name, std::int16_t length) {
    std::string trimmed = TrimBlanks(name);
    trimmed.resize(static_cast<std::size_t>(length), '\0');
    return trimmed;
}
