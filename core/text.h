// Text helpers shared by the name handling of the WAD reader and writer.
#pragma once

#include <string>

// `text` without the blanks (space characters only) at its ends. Names are
// compared and written without them.
inline std::string TrimBlanks(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}
