// The number-reading rule shared by -L and by level marker names.
#pragma once

#include <string_view>

// Reads the number at the start of `text` (after leading blanks): decimal
// with optional sign, fraction and E/D exponent, or &H hexadecimal, &O or &
// octal. Reading stops at the first character that cannot continue the
// number; text that does not begin with one reads as 0. The value comes back
// rounded to an integer, halves to even, and is not range-limited.
double ReadNumber(std::string_view text);
