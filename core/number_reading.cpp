/*
 * Turns the start of a text into a whole number held in a double. After the blanks, ReadNumber
 * chooses by the first character: an ampersand leads to the digit loop in base 16 or 8, and other
 * text is cut by DecimalPrefix before strtod sees it. Neither way reports an error; without usable
 * digits the result is 0.
 */
#include "core/number_reading.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsDigitInBase(char c, int base) {
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    return c >= '0' && c < static_cast<char>('0' + base);
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

double ReadDigitsInBase(std::string_view text, int base) {
    double value = 0.0;
    for (const char c : text) {
        if (!IsDigitInBase(c, base)) break;
        value = value * base + DigitValue(c);
    }
    return value;
}

// "&H1F", "&O17" and "&17": the text after the ampersand.
double ReadRadixNumber(std::string_view afterAmpersand) {
    if (!afterAmpersand.empty()) {
        const char marker =
            static_cast<char>(std::toupper(static_cast<unsigned char>(afterAmpersand[0])));
        if (marker == 'H') return ReadDigitsInBase(afterAmpersand.substr(1), 16);
        if (marker == 'O') return ReadDigitsInBase(afterAmpersand.substr(1), 8);
    }
    // Without a marker letter the digits start at once: "&17" gives 1 * 8 + 7 = 15.
    return ReadDigitsInBase(afterAmpersand, 8);
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDecimalDigit(text[at])) ++at;
    return at;
}

// The longest prefix that forms a decimal number, with D exponents written
// as E so that strtod can convert it.
std::string DecimalPrefix(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t integerStart = at;
    at = SkipDigits(text, at);
    bool hasDigits = at > integerStart;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionStart = at + 1;
        const std::size_t fractionEnd = SkipDigits(text, fractionStart);
        // Digits on either side of the point are enough, so "5." and ".5" are numbers while "." is
        // not.
        hasDigits = hasDigits || fractionEnd > fractionStart;
        at = fractionEnd;
    }
    // Cutting the text first also keeps strtod from its wider syntax: "inf" becomes "0", and
    // "0x10" is cut to "0".
    if (!hasDigits) return "0";
    std::string number(text.substr(0, at));
    if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
        std::size_t exponentAt = at + 1;
        if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-'))
            ++exponentAt;
        const std::size_t exponentEnd = SkipDigits(text, exponentAt);
        // An exponent counts only when it has digits: "1D3" becomes "1E3", but "12E+" stays "12".
        if (exponentEnd > exponentAt) {
            number += 'E';
            number += text.substr(at + 1, exponentEnd - at - 1);
        }
    }
    return number;
}

}  // namespace

double ReadNumber(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0.0;
    text.remove_prefix(start);
    const double value = text[0] == '&' ? ReadRadixNumber(text.substr(1))
                                        : std::strtod(DecimalPrefix(text).c_str(), nullptr);
    // Ties go to even in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4. A huge
    // exponent can leave infinity here, so check the range before converting to an integer.
    return std::nearbyint(value);
}
