#pragma once

#include <unistd.h>

#include <string>

#include "core/platform/clipboard.h"
#include "platform_macos/mac_pasteboard.h"

namespace quillory::test {

inline const std::string PLAIN_TEXT_TYPE = "public.utf8-plain-text";

// A private pasteboard of the real pasteboard server, released when the test ends, so the
// tests never touch the runner's general pasteboard.
class NamedPasteboard {
public:
    NamedPasteboard() : _name("app.quillory.tests." + std::to_string(getpid()) + "." + std::to_string(++_count)) {}
    ~NamedPasteboard() { mac_release_pasteboard(_name); }
    NamedPasteboard(const NamedPasteboard&) = delete;
    NamedPasteboard& operator=(const NamedPasteboard&) = delete;

    const std::string& name() const { return _name; }

private:
    static inline int _count = 0;
    std::string _name;
};

// The Clipboard interface over one named pasteboard, through the same functions the app
// wires in for the general pasteboard.
class NamedPasteboardClipboard final : public Clipboard {
public:
    explicit NamedPasteboardClipboard(std::string name) : _name(std::move(name)) {}

    std::string get_text() override {
        for (const auto& item : snapshot().items) {
            for (const auto& [type, data] : item.types) {
                if (type == PLAIN_TEXT_TYPE) return data;
            }
        }
        return {};
    }
    void set_text(const std::string& text) override {
        ClipboardSnapshot content;
        content.items.push_back(ClipboardItem{{{PLAIN_TEXT_TYPE, text}}});
        mac_pasteboard_restore(content, _name);
    }
    void set_transient_text(const std::string& text) override { mac_set_transient_text(text, _name); }
    ClipboardSnapshot snapshot() override { return mac_pasteboard_snapshot(SnapshotBudget{}, _name); }
    void restore(const ClipboardSnapshot& snapshot) override { mac_pasteboard_restore(snapshot, _name); }
    std::uint64_t change_count() override { return mac_pasteboard_change_count(_name); }

private:
    std::string _name;
};

}  // namespace quillory::test
