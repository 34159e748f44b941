#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/key_source.h"

namespace quillory {

// Global key events on macOS: a listen-only Quartz event tap at the session level for
// the event types of the mask, with its run-loop source on the listening thread, run in
// 0.5 s slices. The tap never blocks or alters an event. When the system disables the
// tap (a slow callback, or secure input), it is enabled again at once. Creating the tap
// fails without the Accessibility permission. The tap is released with the source.
class QuartzKeySource final : public KeySource {
public:
    explicit QuartzKeySource(std::uint64_t event_mask);
    ~QuartzKeySource() override;
    QuartzKeySource(const QuartzKeySource&) = delete;
    QuartzKeySource& operator=(const QuartzKeySource&) = delete;

    // Must be called on the thread that then calls `run` (the tap joins its run loop).
    bool open() override;
    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override;
    std::string error() const override;

    struct Tap;

private:
    std::unique_ptr<Tap> _tap;
};

}  // namespace quillory
