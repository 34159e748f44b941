#include "core/app/listener_factory.h"

#include <algorithm>

namespace quillory {

void ControllerLink::connect(const std::shared_ptr<EventQueue>& queue) {
    std::lock_guard lock(_mutex);
    _queue = queue;
}

void ControllerLink::post(ControllerEvent::Kind kind) const {
    std::shared_ptr<EventQueue> queue;
    {
        std::lock_guard lock(_mutex);
        queue = _queue.lock();
    }
    if (queue) queue->post(ControllerEvent::of(kind));
}

ListenerCallbacks make_entry_callbacks(const std::shared_ptr<ControllerLink>& link) {
    using Kind = ControllerEvent::Kind;
    auto entry = [link](Kind kind) { return [link, kind] { link->post(kind); }; };
    return ListenerCallbacks{
        entry(Kind::start_recording),          entry(Kind::stop_recording),
        entry(Kind::start_command_recording),  entry(Kind::stop_command_recording),
        entry(Kind::start_friendly_recording), entry(Kind::stop_friendly_recording),
    };
}

bool is_globe_hotkey(const std::string& lower_case_name) {
    return lower_case_name == "globe" || lower_case_name == "fn";
}

std::shared_ptr<KeyListener> create_listener(const std::optional<std::string>& hotkey,
                                             const std::function<std::string()>& saved_hotkey,
                                             const ListenerCallbacks& callbacks, const KeyListenerBuilder& build) {
    std::string name = hotkey.value_or("");
    if (name.empty()) name = saved_hotkey ? saved_hotkey() : std::string("globe");
    // Key names are ASCII ("alt_r", "f5"), so a byte-wise lower-casing is exact.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    ListenerCallbacks chosen = callbacks;
    if (!is_globe_hotkey(name)) {
        chosen.on_friendly_press = nullptr;
        chosen.on_friendly_release = nullptr;
    }
    return build(name, chosen);
}

}  // namespace quillory
