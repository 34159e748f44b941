#pragma once

#include <cstdint>
#include <string>

#include "core/platform/key_source.h"
#include "platform_linux/x11/x11_display.h"
#include "platform_linux/x11/x11_key_translator.h"

namespace quillory {

// Global key events on X11: XInput2 raw key events selected on the root window of a
// private connection. Raw events reach every client that asks, whatever window has the
// focus. With key_event_mask::WITHHOLD_GLOBE in the mask the Menu key (the Globe stand-in)
// is also grabbed passively, so that it never reaches the focused application; other keys
// are never grabbed. The events are translated into Quartz terms (see X11KeyTranslator)
// and only the types in the event mask are delivered. The connection, and with it the
// grab, is closed with the source.
class X11KeySource final : public KeySource {
public:
    // `display_name` empty: the DISPLAY environment variable.
    explicit X11KeySource(std::uint64_t event_mask, std::string display_name = {});
    ~X11KeySource() override;

    bool open() override;
    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override;
    std::string error() const override { return _error; }

    static constexpr int SLICE_MS = 500;

private:
    bool _fail(std::string message);
    void _handle(XEvent& event, const std::function<void(const KeyEvent&)>& sink);
    void _seed_held_keys();
    void _withhold_menu_key();

    const std::uint64_t _event_mask;
    const std::string _display_name;
    X11DisplayPtr _display;
    int _xi_opcode = 0;
    X11KeyTranslator _translator;
    std::string _error;
};

}  // namespace quillory
