#include "core/util/decimal_number.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace quillory {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of digits at the start of `text`.
std::size_t digit_run(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && is_digit(text[count])) ++count;
    return count;
}

bool is_sign(char c) { return c == '+' || c == '-'; }

// Whether a digit before the exponent is not zero, i.e. the number is not zero.
bool has_nonzero_digit(std::string_view text) {
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// Whether the whole text follows the grammar above.
bool is_decimal_syntax(std::string_view text) {
    if (!text.empty() && is_sign(text.front())) text.remove_prefix(1);
    const std::size_t whole = digit_run(text);
    text.remove_prefix(whole);
    std::size_t fraction = 0;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        fraction = digit_run(text);
        text.remove_prefix(fraction);
    }
    if (whole + fraction == 0) return false;
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        if (!text.empty() && is_sign(text.front())) text.remove_prefix(1);
        const std::size_t exponent = digit_run(text);
        if (exponent == 0) return false;
        text.remove_prefix(exponent);
    }
    return text.empty();
}

}  // namespace

std::optional<double> parse_decimal_number(std::string_view text) {
    if (!is_decimal_syntax(text)) return std::nullopt;
    // The syntax is checked above, so the stream only converts. Floating-point
    // std::from_chars is missing from some standard libraries (Apple's among them), and
    // strtod follows the process locale, which the desktop toolkit sets from the user's.
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || !stream.eof() || !std::isfinite(value)) return std::nullopt;
    // Standard libraries differ on values below the normal range (some fail, some round to
    // a subnormal or to zero); refusing them all keeps every platform alike.
    const bool underflow = value == 0.0 ? has_nonzero_digit(text) : !std::isnormal(value);
    if (underflow) return std::nullopt;
    return value;
}

}  // namespace quillory
