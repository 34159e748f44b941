#pragma once

#include <cstdint>
#include <string>

namespace quillory {

// The general pasteboard's change count: it grows with every write, ours or anyone's.
std::uint64_t mac_pasteboard_change_count();

// Puts `text` on the general pasteboard as plain text, marked for clipboard managers as
// transient and concealed (org.nspasteboard.TransientType / ConcealedType) so they neither
// keep nor show it. Throws std::runtime_error when the pasteboard refuses it.
void mac_set_transient_text(const std::string& text);

}  // namespace quillory
