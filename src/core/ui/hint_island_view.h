#pragma once

#include <atomic>
#include <string>

namespace quillory {

// The floating hint as the controller, the status menu and the permission flow see it.
// Every operation may be called from any thread; the window work runs on the main thread.
class HintIslandView {
public:
    virtual ~HintIslandView() = default;
    // "Hold {hotkey_label} to dictate", fading out by itself after a while.
    virtual void show_hotkey_hint(const std::string& hotkey_label) = 0;
    // The missing-permission warning; it stays until hidden or replaced.
    virtual void show_permission_warning() = 0;
    virtual void hide() = 0;
    virtual bool is_visible() const = 0;
};

// Stands in where no desktop can show the island: it only remembers whether it is shown.
class NullHintIsland final : public HintIslandView {
public:
    void show_hotkey_hint(const std::string&) override { _visible = true; }
    void show_permission_warning() override { _visible = true; }
    void hide() override { _visible = false; }
    bool is_visible() const override { return _visible; }

private:
    std::atomic<bool> _visible{false};
};

}  // namespace quillory
