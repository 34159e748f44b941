#pragma once

#include <memory>
#include <string>

#include "core/input/key_listener.h"
#include "core/input/listener_services.h"

namespace quillory {

// Builds the listener for a hotkey name, unstarted. The name is lower-cased first;
// "globe" and "fn" give a GlobeKeyListener with all six callbacks, every other name a
// HotkeyListener with the lower-cased name and the first four callbacks only (friendly
// mode exists only with the Globe key). An unknown name still gives a HotkeyListener,
// which logs a warning and refuses to start.
//
// Production wiring, e.g. as the controller's KeyListenerBuilder:
//   [](const std::string& name, const ListenerCallbacks& callbacks) -> std::shared_ptr<KeyListener> {
//       return make_listener(name, callbacks, platform_key_source_factory());
//   }
// (platform_key_source_factory is declared in core/platform/platform_key_source.h and
// defined by the platform library). Callbacks run on the listener's threads and must
// only hand work to the main thread. Destroying a listener stops it and waits for its
// listening thread (at most one 0.5 s slice); a pending Globe release still fires.
std::unique_ptr<KeyListener> make_listener(const std::string& hotkey, ListenerCallbacks callbacks,
                                           ListenerServices services);

std::unique_ptr<KeyListener> make_listener(const std::string& hotkey, ListenerCallbacks callbacks,
                                           KeySourceFactory key_source);

}  // namespace quillory
