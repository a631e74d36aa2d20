// The WAD file's header and the helpers for its 8-byte name fields, shared
// by the reader, the writer and the tools that build WAD files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct WadHeader {
    char identification[4];
    std::int32_t lumpCount;
    std::int32_t directoryOffset;
};

inline constexpr int kWadHeaderSize = 12;

// `text` without the blanks (space characters only) at its ends. Names are
// compared and written without them.
inline std::string_view WithoutBlanks(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && text[start] == ' ') ++start;
    while (end > start && text[end - 1] == ' ') --end;
    return text.substr(start, end - start);
}

inline std::string TrimBlanks(const std::string& text) { return std::string(WithoutBlanks(text)); }

// The text of an 8-byte name field: blanks trimmed from both ends first,
// then cut before the first NUL (so blanks before a NUL survive).
inline std::string_view CleanText(std::string_view field) {
    const std::string_view trimmed = WithoutBlanks(field);
    std::size_t length = 0;
    while (length < trimmed.size() && trimmed[length] != '\0') ++length;
    return trimmed.substr(0, length);
}

inline std::string CleanName(std::string_view field) { return std::string(CleanText(field)); }

// `name` without blanks at its ends, NUL-padded or cut to `length` bytes.
inline std::string PadName(const std::string& name, std::int16_t length) {
    const auto size = static_cast<std::size_t>(length);
    std::string padded(WithoutBlanks(name).substr(0, size));
    padded.resize(size, '\0');
    return padded;
}
