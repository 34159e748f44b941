#include "core/insertion/layout_key_code.h"

namespace quillory {
namespace {

char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::optional<std::uint16_t> key_typing(char16_t letter, bool with_command, const LayoutTranslate& translate) {
    for (std::uint16_t code = 0; code < LAYOUT_KEY_CODE_COUNT; ++code) {
        const std::u16string typed = translate(code, with_command);
        if (typed.size() == 1 && lower_ascii(typed[0]) == letter) return code;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> layout_key_code_for(char letter, const LayoutTranslate& translate) {
    const char16_t wanted = lower_ascii(static_cast<char16_t>(static_cast<unsigned char>(letter)));
    if (const auto code = key_typing(wanted, true, translate)) return code;
    return key_typing(wanted, false, translate);
}

}  // namespace quillory
