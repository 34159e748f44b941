/*
 * Supplies the X11 key source: the returned factory builds a new X11KeySource for each event mask.
 */
#include "core/platform/platform_key_source.h"

#include "platform_linux/x11/x11_key_source.h"

namespace quillory {

KeySourceFactory platform_key_source_factory() {
    return [](std::uint64_t event_mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<X11KeySource>(event_mask);
    };
}

}  // namespace quillory
