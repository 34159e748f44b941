#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillory {

// One item of a clipboard that holds several (the macOS pasteboard): its types in the
// owner's order, each with its data.
struct ClipboardItem {
    std::vector<std::pair<std::string, std::string>> types;
    bool operator==(const ClipboardItem&) const = default;
};

// How much of the user's clipboard a snapshot reads before a paste: it runs on the main
// thread, and an owner that does not answer (or offers a huge image) must not stall it.
struct SnapshotBudget {
    std::chrono::milliseconds time{750};
    std::size_t bytes = std::size_t{32} * 1024 * 1024;
};

// The formats the clipboard held at one moment: by MIME type where the clipboard holds one
// item (X11, Qt's view), or item by item by pasteboard type (macOS).
struct ClipboardSnapshot {
    std::map<std::string, std::string> formats;
    std::vector<ClipboardItem> items;
    // False when part of the content could not be read (an owner that does not answer, a
    // format beyond the size budget, a clipboard that could not be read at all): `formats`
    // then holds only what was read whole, and `shortfall` says what is missing.
    bool complete = true;
    std::string shortfall;
    bool empty() const { return formats.empty() && items.empty(); }
};

// The system clipboard. Plain-text access plus whole-content snapshot / restore, so a
// temporary payload never costs the user an image, a file list or styled text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string get_text() = 0;
    virtual void set_text(const std::string& text) = 0;
    // Sets text marked as transient/concealed for clipboard managers.
    virtual void set_transient_text(const std::string& text) = 0;
    virtual ClipboardSnapshot snapshot() = 0;
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;
    // Increases whenever the clipboard content changes (ours or anyone else's write).
    virtual std::uint64_t change_count() = 0;
    // Whether an application has read the text last put there by `set_transient_text` as
    // text (a read of the transient marker alone, which clipboard managers make, does not count).
    // Where the platform holds clipboard content itself (the macOS pasteboard) this cannot be
    // known and the answer is true; on X11 our own process hands the text over.
    virtual bool transient_text_taken() { return true; }
};

}  // namespace quillory
