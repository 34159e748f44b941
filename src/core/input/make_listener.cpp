#include "core/input/make_listener.h"

#include "core/input/globe_key_listener.h"
#include "core/input/hotkey_listener.h"

namespace quillory {
namespace {

std::string ascii_lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

std::unique_ptr<KeyListener> make_listener(const std::string& hotkey, ListenerCallbacks callbacks,
                                           ListenerServices services) {
    const auto name = ascii_lower(hotkey);
    if (name == "globe" || name == "fn") {
        return std::make_unique<GlobeKeyListener>(std::move(callbacks), std::move(services));
    }
    callbacks.on_friendly_press = nullptr;
    callbacks.on_friendly_release = nullptr;
    return std::make_unique<HotkeyListener>(name, std::move(callbacks), std::move(services));
}

std::unique_ptr<KeyListener> make_listener(const std::string& hotkey, ListenerCallbacks callbacks,
                                           KeySourceFactory key_source) {
    ListenerServices services;
    services.key_source = std::move(key_source);
    return make_listener(hotkey, std::move(callbacks), std::move(services));
}

}  // namespace quillory
