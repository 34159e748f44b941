#pragma once

#include <optional>
#include <string_view>

namespace quillory {

// Reads `text` as a decimal number written the way a program in the "C" locale writes one:
// an optional sign, digits with an optional '.' (at least one digit in all), and an optional
// exponent ('e' or 'E', optional sign, digits). The whole text must be the number: no white
// space, no ',' as the decimal point, no hexadecimal form, no "inf" or "nan". A value too
// large for a double, or too small for its normal range (zero itself is fine), is refused.
// No value when the text is not such a number. The user's locale never changes the result.
std::optional<double> parse_decimal_number(std::string_view text);

}  // namespace quillory
