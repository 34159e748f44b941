/*
 * Refuses each clipboard read and write with the same exception, thrown by one helper; because
 * that helper is marked noreturn, the methods with a result need no return statement.
 */
#include "platform_linux/wayland/unreachable_clipboard.h"

#include <stdexcept>

namespace quillory {
namespace {

[[noreturn]] void refuse() {
    throw std::runtime_error(
        "this desktop does not let Quillory use the clipboard in the background (no data control, no X server)");
}

}  // namespace

std::string UnreachableClipboard::get_text() { refuse(); }
void UnreachableClipboard::set_text(const std::string&) { refuse(); }
void UnreachableClipboard::set_transient_text(const std::string&) { refuse(); }
ClipboardSnapshot UnreachableClipboard::snapshot() { refuse(); }
void UnreachableClipboard::restore(const ClipboardSnapshot&) { refuse(); }

}  // namespace quillory
