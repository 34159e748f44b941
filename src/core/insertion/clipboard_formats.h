#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// Which of the formats a clipboard owner offers are worth keeping, and which carry text.
// The same rules hold whether the toolkit reads the clipboard or our own Wayland client does.

// The marker that tells clipboard managers on Linux not to keep an item, and its value.
inline constexpr const char* TRANSIENT_HINT_FORMAT = "x-kde-passwordManagerHint";
inline constexpr const char* TRANSIENT_HINT_VALUE = "secret";

// Bookkeeping of the X11 selection protocol or a Qt-internal conversion rather than content
// of its own, so a snapshot leaves it out.
bool is_clipboard_bookkeeping_format(std::string_view format);

// What a snapshot reads, in order: text first (what a restore matters most for), then one
// image format, PNG when offered (owners convert to every image type on request, and each
// conversion of a large image costs time and memory for the same picture), then the rest.
std::vector<std::string> formats_to_save(const std::vector<std::string>& offered);

// Whether reading `format` reads the text itself (and not, say, the transient marker that
// clipboard managers ask for first).
bool is_text_format(std::string_view format);

// The format to read the text in: UTF-8 plain text by its Wayland name, then its X11 names,
// then plain text of unknown charset; nullopt when no text is offered.
std::optional<std::string> preferred_text_format(const std::vector<std::string>& offered);

// The formats our own text is offered in: every name toolkits ask for plain text by.
const std::vector<std::string>& text_formats_offered();

}  // namespace quillory
