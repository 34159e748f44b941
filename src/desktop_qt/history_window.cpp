/*
 * Shows the kept history as a searchable list whose entries can be copied, pasted again or
 * deleted. Each change of the search text starts a numbered request, and only the answer to the
 * latest one refills `_entries` and the list. Row i of the list stands for `_entries[i]`, and the
 * actions find their entry through that match. Deleting and clearing do not touch the list
 * themselves; they ask the history service and read everything again when it answers.
 * HistoryWindows builds the window on first use and shows the same one afterwards.
 */
#include "desktop_qt/history_window.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

#include "desktop_qt/dark_window.h"

namespace quillory {
namespace {

using dark_window::BACKGROUND;
using dark_window::colour;
using dark_window::FIELD_BACKGROUND;
using dark_window::HINT_TEXT;
using dark_window::LABEL_TEXT;

constexpr int WIDTH = 560;
constexpr int HEIGHT = 480;
constexpr std::size_t MAX_LISTED = 1000;
constexpr int PREVIEW_LINES = 2;
constexpr int PREVIEW_LINE_CHARS = 120;

QString mode_title(const std::string& mode) {
    if (mode == history_mode::DICTATION) return QStringLiteral("Dictation");
    if (mode == history_mode::COMMAND) return QStringLiteral("Command");
    if (mode == history_mode::FRIENDLY) return QStringLiteral("Friendly");
    // A mode without a title of its own is shown as stored.
    return QString::fromStdString(mode);
}

// "Dec 17, 15:42 · Dictation · email" and the first lines of the text.
QString entry_title(const HistoryEntry& entry) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count();
    const QString when = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("MMM d, HH:mm"));
    QStringList lines = QString::fromStdString(entry.text).split(QLatin1Char('\n'));
    // Noted before the cut, which would hide it: of three lines two remain, and the second gains "
    // ...".
    const bool more_lines = lines.size() > PREVIEW_LINES;
    lines = lines.mid(0, PREVIEW_LINES);
    for (auto& line : lines) {
        // A line of 120 UTF-16 units stays whole; one of 121 is cut to 120 and gets "...".
        if (line.size() > PREVIEW_LINE_CHARS) line = line.left(PREVIEW_LINE_CHARS) + QStringLiteral("...");
    }
    if (more_lines) lines.back() += QStringLiteral(" ...");
    return when + QStringLiteral("  \u00B7  ") + mode_title(entry.mode) + QStringLiteral("  \u00B7  ") +
           QString::fromStdString(entry.app) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

}  // namespace

HistoryWindow::HistoryWindow(Parts parts) : QWidget(nullptr, Qt::Window), _parts(std::move(parts)) {
    dark_window::set_up(*this, QStringLiteral("History"), QSize(WIDTH, HEIGHT), dark_window::ScreenArea::available);
    colour(this, QPalette::WindowText, LABEL_TEXT);

    auto* layout = new QVBoxLayout(this);  // every widget below is owned by the window
    layout->setContentsMargins(16, 16, 16, 16);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("search"));
    _search->setPlaceholderText(QStringLiteral("Search"));
    _search->setClearButtonEnabled(true);
    colour(_search, QPalette::Base, FIELD_BACKGROUND);
    colour(_search, QPalette::Text, Qt::white);
    colour(_search, QPalette::PlaceholderText, HINT_TEXT);
    _search->installEventFilter(this);
    layout->addWidget(_search);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("entries"));
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setWordWrap(true);
    _list->setAlternatingRowColors(true);
    colour(_list, QPalette::Base, FIELD_BACKGROUND);
    colour(_list, QPalette::AlternateBase, BACKGROUND.lighter(130));
    colour(_list, QPalette::Text, LABEL_TEXT);
    _list->installEventFilter(this);
    layout->addWidget(_list, 1);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("status"));
    colour(_status, QPalette::WindowText, HINT_TEXT);
    layout->addWidget(_status);

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    // Buttons line up in the order of these calls, and the stretch added before the last one
    // pushes it to the right edge, away from the others.
    const auto button = [this, buttons](const char* name, const QString& title, void (HistoryWindow::*action)()) {
        auto* made = new QPushButton(title, this);
        made->setObjectName(QLatin1String(name));
        connect(made, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(made);
        return made;
    };
    _copy_button = button("copy", QStringLiteral("&Copy"), &HistoryWindow::_copy);
    _paste_button = button("paste_again", QStringLiteral("&Paste Again"), &HistoryWindow::_paste_again);
    _delete_button = button("delete", QStringLiteral("&Delete"), &HistoryWindow::_delete);
    buttons->addStretch(1);
    // The mnemonic is L because C already belongs to Copy.
    _clear_button = button("clear_all", QStringLiteral("C&lear All..."), &HistoryWindow::_clear_all);
    _paste_button->setDefault(true);

    connect(_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Connected after the four buttons exist, since `_update_buttons` uses them all without a null
    // check.
    connect(_list, &QListWidget::currentRowChanged, this, [this] { _update_buttons(); });
    connect(_list, &QListWidget::itemActivated, this, [this] { _paste_again(); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        _search->setFocus();
        _search->selectAll();
    });
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, [this] { close(); });

    _search->setFocus();
    _update_buttons();
    refresh();
}

void HistoryWindow::refresh() {
    // Answers may come late or out of order. If typing "a" sends request 5 and "ab" request 6,
    // answer 5 is dropped whenever it arrives.
    const std::uint64_t request = ++_latest_request;
    _parts.history->search(_search->text().toStdString(), MAX_LISTED,
                           [window = QPointer<HistoryWindow>(this), request](HistoryRead read) {
                               if (window) window->_show_results(request, std::move(read.entries));
                           });
}

void HistoryWindow::_show_results(std::uint64_t request, std::vector<HistoryEntry> entries) {
    if (request != _latest_request) return;  // the user has typed on since
    // Read before `_entries` is replaced, because `_selected` looks the row up in it. The id,
    // unlike the row, still finds the entry when the new results move it; 0 stands for no
    // selection.
    const std::int64_t selected_id = _selected() ? _selected()->id : 0;
    _entries = std::move(entries);
    _list->clear();
    int row_to_select = -1;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        _list->addItem(entry_title(_entries[i]));
        if (_entries[i].id == selected_id) row_to_select = static_cast<int>(i);
    }
    // Applies only when the old selection is gone. Deleting row 1 of 5 selects the new row 1;
    // deleting row 4 leaves rows 0 to 3, so the minimum picks 3.
    if (row_to_select < 0 && _row_after_delete >= 0 && _list->count() > 0) {
        row_to_select = std::min(_row_after_delete, _list->count() - 1);
    }
    // Valid for one refill only, or a later search would select a row nobody chose.
    _row_after_delete = -1;
    if (row_to_select >= 0) _list->setCurrentRow(row_to_select);
    if (_entries.empty()) {
        _status->setText(_search->text().isEmpty() ? QStringLiteral("Nothing kept yet.")
                                                   : QStringLiteral("No entries match."));
    } else {
        _status->setText(_entries.size() == 1 ? QStringLiteral("1 entry")
                                              : QStringLiteral("%1 entries").arg(_entries.size()));
    }
    _update_buttons();
}

// The pointer leads into `_entries` and dies with the next refill, so use it at once or copy what
// you need.
const HistoryEntry* HistoryWindow::_selected() const {
    const int row = _list ? _list->currentRow() : -1;
    // The upper bound matters while `_show_results` refills the list, when signals can arrive with
    // rows and entries out of step.
    if (row < 0 || static_cast<std::size_t>(row) >= _entries.size()) return nullptr;
    return &_entries[static_cast<std::size_t>(row)];
}

void HistoryWindow::_update_buttons() {
    const bool chosen = _selected() != nullptr;
    _copy_button->setEnabled(chosen);
    _paste_button->setEnabled(chosen);
    _delete_button->setEnabled(chosen);
    // Stays enabled when a search finds nothing, because clearing removes the whole history and
    // not just the matches.
    _clear_button->setEnabled(!_entries.empty() || !_search->text().isEmpty());
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Moves the keyboard from the search field into the list, keeping a row that is already
    // current. With an empty list the key is swallowed and the focus stays.
    if (watched == _search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (_list->count() == 0) return true;
        _list->setFocus();
        if (_list->currentRow() < 0) _list->setCurrentRow(0);
        return true;
    }
    if (watched == _list) {
        // Handled here because the list's own copy would take the shortened title shown in the
        // row, not the full text.
        if (key->matches(QKeySequence::Copy)) {
            _copy();
            return true;
        }
        // Backspace is included because the key marked "delete" on Mac keyboards sends it. In the
        // search field both keys still edit the text.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            _delete();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::_copy() {
    if (const HistoryEntry* entry = _selected()) QGuiApplication::clipboard()->setText(QString::fromStdString(entry->text));
}

void HistoryWindow::_paste_again() {
    const HistoryEntry* entry = _selected();
    if (!entry || !_parts.paste_again) return;
    // Hidden first, so the window the user came from has the focus again when the paste
    // keystroke arrives.
    hide();
    // Callback and text are copied into the timer, as a refill may invalidate `entry` before it
    // fires. The paste therefore does not depend on the window still existing.
    QTimer::singleShot(_parts.focus_return_ms, [paste = _parts.paste_again, text = entry->text] { paste(text); });
}

void HistoryWindow::_delete() {
    const HistoryEntry* entry = _selected();
    if (!entry) return;
    // The next entry takes the deleted one's place, so Delete can be pressed again.
    _row_after_delete = _list->currentRow();
    // The list is read again whatever the outcome, so an entry that could not be removed shows up
    // again instead of vanishing from view.
    _parts.history->remove(entry->id, [window = QPointer<HistoryWindow>(this)](const HistoryOutcome&) {
        if (window) window->refresh();
    });
}

void HistoryWindow::_clear_all() {
    // Without a confirm dialog this is false, so nothing is ever cleared unasked.
    const bool confirmed = _parts.confirm &&
                           _parts.confirm->confirm({"Clear All History",
                                                    "Delete every entry of the history? This cannot be undone.",
                                                    "Clear All", "Cancel"});
    if (!confirmed) return;
    _parts.history->clear([window = QPointer<HistoryWindow>(this)](const HistoryOutcome&) {
        if (window) window->refresh();
    });
}

HistoryWindows::HistoryWindows(std::shared_ptr<HistoryService> history, std::shared_ptr<ConfirmDialog> confirm)
    : _history(std::move(history)), _confirm(std::move(confirm)) {}

HistoryWindows::~HistoryWindows() = default;

void HistoryWindows::show_history_window(std::function<void(const std::string&)> paste_again) {
    // `paste_again` is taken only by the call that builds the window; later calls keep the first
    // one. A new window already loads its entries in the constructor, so only an existing one
    // needs the refresh.
    if (!_window) {
        _window = std::make_unique<HistoryWindow>(HistoryWindow::Parts{_history, _confirm, std::move(paste_again)});
    } else {
        _window->refresh();
    }
    _window->show();
    // Showing alone does not lift a window that is already open behind others; raising restacks it
    // and activating asks for the keyboard focus.
    _window->raise();
    _window->activateWindow();
}

}  // namespace quillory
