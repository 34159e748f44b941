#pragma once

#include <cstdint>
#include <string>

#include "core/platform/clipboard.h"

namespace quillory {

// The clipboard of a Wayland session that offers a client without the keyboard focus no
// way to it: no data control, and no X server whose clipboard the compositor would carry
// over. The compositor silently ignores what such a client puts there, so every write and
// read is refused instead of seeming to work: a text is never reported as waiting on the
// clipboard when it is not.
class UnreachableClipboard final : public Clipboard {
public:
    std::string get_text() override;
    void set_text(const std::string& text) override;
    void set_transient_text(const std::string& text) override;
    ClipboardSnapshot snapshot() override;
    void restore(const ClipboardSnapshot& snapshot) override;
    std::uint64_t change_count() override { return 0; }
};

}  // namespace quillory
