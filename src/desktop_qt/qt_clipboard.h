#pragma once

#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "core/insertion/clipboard_formats.h"
#include "core/platform/clipboard.h"

class QMimeData;

namespace quillory {

// What the platform's own pasteboard can do better than Qt's view of it. On macOS the
// pasteboard's change count is exact at any moment, the transient / concealed types must
// be written as raw pasteboard types, which Qt's MIME conversion cannot express, and a
// snapshot must keep every item with every type, which Qt flattens into one item of the
// types it can convert. Each function is used when present.
struct NativePasteboard {
    std::function<std::uint64_t()> change_count;
    std::function<void(const std::string& text)> set_transient_text;
    std::function<ClipboardSnapshot(const SnapshotBudget& budget)> snapshot;
    std::function<void(const ClipboardSnapshot& snapshot)> restore;
};

// The system clipboard through QClipboard, every format included (of images, one format),
// within a SnapshotBudget. A single read that the owner does not answer still costs Qt's
// own time-out once; the snapshot then stops and says it is incomplete.
//
// QClipboard belongs to the GUI thread: calls from any other thread are carried out there
// and wait for it. On X11 the content we put on the clipboard is served by this process's
// event loop, so the GUI thread must keep answering the window system while an application
// reads it (see QtServingClock).
//
// The change count follows QClipboard::dataChanged, and while the clipboard holds our
// content it also asks the window system whether that is still so, because the signal
// only arrives once the event loop runs again.
class QtClipboard final : public Clipboard {
public:
    // The marker that tells clipboard managers on Linux not to keep an item.
    static constexpr const char* TRANSIENT_HINT_FORMAT = quillory::TRANSIENT_HINT_FORMAT;
    static constexpr const char* TRANSIENT_HINT_VALUE = quillory::TRANSIENT_HINT_VALUE;

    // Needs a QGuiApplication.
    explicit QtClipboard(NativePasteboard native = {}, SnapshotBudget budget = {});
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    std::string get_text() override;
    void set_text(const std::string& text) override;
    void set_transient_text(const std::string& text) override;
    ClipboardSnapshot snapshot() override;
    void restore(const ClipboardSnapshot& snapshot) override;
    std::uint64_t change_count() override;
    bool transient_text_taken() override;

private:
    void _write(QMimeData* data);
    bool _still_holding() const;
    void _notice_loss();
    void _on_data_changed();

    NativePasteboard _native;
    SnapshotBudget _budget;
    QMetaObject::Connection _data_changed;
    std::uint64_t _changes = 0;
    // The content we put there last, while we believe the clipboard still holds it.
    bool _holding = false;
    QPointer<QMimeData> _ours;
    // Our transient text while the clipboard holds it; it notes when it is read.
    QPointer<QMimeData> _transient;
    bool _writing = false;
};

}  // namespace quillory
