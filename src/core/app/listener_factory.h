#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/event_queue.h"
#include "core/input/key_listener.h"

namespace quillory {

// The path from a hotkey listener's threads to the controller. Listeners are built before
// the controller exists; until `connect` is called every entry does nothing. It holds the
// queue weakly, so a listener thread still running at exit never keeps it alive.
class ControllerLink {
public:
    void connect(const std::shared_ptr<EventQueue>& queue);
    void post(ControllerEvent::Kind kind) const;

private:
    mutable std::mutex _mutex;
    std::weak_ptr<EventQueue> _queue;
};

// The six entry callbacks, each posting the matching event through `link`.
ListenerCallbacks make_entry_callbacks(const std::shared_ptr<ControllerLink>& link);

// Builds a concrete listener: the Globe-key listener for "globe", a named-key listener
// otherwise. Supplied by the input layer.
using KeyListenerBuilder =
    std::function<std::shared_ptr<KeyListener>(const std::string& hotkey, const ListenerCallbacks& callbacks)>;

// True for the names of the Globe key ("globe", "fn"), after lower-casing.
bool is_globe_hotkey(const std::string& lower_case_name);

// The listener for `hotkey`, unstarted. An absent or empty name means the saved hotkey.
// The name is lower-cased; the Globe key gets all six callbacks, any other key only the
// first four, so friendly mode exists only with the Globe key.
std::shared_ptr<KeyListener> create_listener(const std::optional<std::string>& hotkey,
                                             const std::function<std::string()>& saved_hotkey,
                                             const ListenerCallbacks& callbacks, const KeyListenerBuilder& build);

}  // namespace quillory
