#pragma once

#include <cstdint>
#include <memory>

#include "core/input/key_listener.h"
#include "core/input/listener_services.h"
#include "core/input/listener_thread.h"
#include "core/platform/key_source.h"

namespace quillory {

// Hold-to-talk on the Globe (fn) key. Globe goes down and up with flags changes of its own
// key code; the secondary-function bit alone proves nothing, since arrow and function keys
// set it too. While Globe is down, a change of another modifier that keeps the bit counts as
// Globe still down, and one that clears it as Globe up. The modifiers held when Globe goes down choose the
// mode: Option (with a friendly callback) for friendly mode, else Shift (with a command
// callback) for voice-command mode, else plain dictation; Control plays no part. The
// release is debounced: it is sent 100 ms after Globe goes up, and any flags change in
// that time starts the 100 ms over, while Globe going down again cancels it so that one
// recording is not split in two. Presses come from the listening thread, releases from a
// one-shot timer thread; one mutex guards the state both touch.
class GlobeKeyListener final : public KeyListener {
public:
    static constexpr std::uint64_t _FN_FLAG = key_flags::SECONDARY_FN;
    static constexpr std::int64_t _GLOBE_KEY_CODE = GLOBE_KEY_CODE;
    static constexpr std::uint64_t _SHIFT_FLAG = key_flags::SHIFT;
    static constexpr std::uint64_t _OPTION_FLAG = key_flags::OPTION;
    static constexpr int _DEBOUNCE_MS = 100;
    static constexpr std::uint64_t EVENT_MASK = key_event_mask::FLAGS_CHANGED | key_event_mask::WITHHOLD_GLOBE;

    // All six callbacks are used; absent ones are skipped. Starts nothing.
    GlobeKeyListener(ListenerCallbacks callbacks, ListenerServices services);
    ~GlobeKeyListener() override;

    void start() override;
    // Returns at once; the listening thread ends within one 0.5 s slice. A pending
    // release is neither cancelled nor forgotten.
    void stop() override;
    // Forgets the press only: the mode and a pending release stay as they are.
    void reset_state() override;

private:
    struct State;

    std::shared_ptr<State> _state;  // shared with the listening and release-timer threads
    ListenerThread _thread;
};

}  // namespace quillory
