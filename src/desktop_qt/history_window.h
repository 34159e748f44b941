#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stores/history_service.h"
#include "core/ui/confirm_dialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillory {

// The "History" window: the kept results, newest first, each with its time, mode, the kind
// of application and its first lines; a search box that narrows the list as the user types;
// Copy, Paste Again, Delete and Clear All. Every database call goes to the history's thread
// and its answer comes back to this window on the main thread, so typing never waits on the
// disk. Everything is reachable from the keyboard: Down or Return leaves the search box for
// the list, Return there pastes again, Delete deletes, the copy shortcut copies, Escape closes.
// Object names for tests: "search", "entries", "copy", "paste_again", "delete", "clear_all",
// "status".
class HistoryWindow final : public QWidget {
public:
    struct Parts {
        std::shared_ptr<HistoryService> history;
        std::shared_ptr<ConfirmDialog> confirm;  // Clear All asks first
        // Pastes through the app's inserter; called once the window has handed the focus back.
        std::function<void(const std::string& text)> paste_again;
        // How long the window waits after hiding before the paste, for the focus to return.
        int focus_return_ms = 250;
    };

    explicit HistoryWindow(Parts parts);

    // Shows the newest entries for what the search box holds (the list follows the store).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_results(std::uint64_t request, std::vector<HistoryEntry> entries);
    void _update_buttons();
    const HistoryEntry* _selected() const;
    void _copy();
    void _paste_again();
    void _delete();
    void _clear_all();

    Parts _parts;
    std::vector<HistoryEntry> _entries;  // as listed
    std::uint64_t _latest_request = 0;   // answers to older searches are dropped
    int _row_after_delete = -1;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _status = nullptr;
    QPushButton* _copy_button = nullptr;
    QPushButton* _paste_button = nullptr;
    QPushButton* _delete_button = nullptr;
    QPushButton* _clear_button = nullptr;
};

// At most one history window: opening it again brings the open one forward with a fresh
// list; a closed one is replaced.
class HistoryWindows {
public:
    HistoryWindows(std::shared_ptr<HistoryService> history, std::shared_ptr<ConfirmDialog> confirm);
    ~HistoryWindows();
    HistoryWindows(const HistoryWindows&) = delete;
    HistoryWindows& operator=(const HistoryWindows&) = delete;

    void show_history_window(std::function<void(const std::string&)> paste_again);
    HistoryWindow* window() const { return _window.get(); }

private:
    std::shared_ptr<HistoryService> _history;
    std::shared_ptr<ConfirmDialog> _confirm;
    std::unique_ptr<HistoryWindow> _window;
};

}  // namespace quillory
