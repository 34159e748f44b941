#include "desktop_qt/vocabulary_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/util/text.h"
#include "desktop_qt/dark_window.h"

namespace quillory {
namespace {

using dark_window::BACKGROUND;
using dark_window::FIELD_BACKGROUND;
using dark_window::HINT_TEXT;
using dark_window::LABEL_TEXT;

constexpr int WIDTH = 520;
constexpr int HEIGHT = 420;

// A plain-text label that wraps its lines.
QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold, const QColor& color) {
    QLabel* label = dark_window::make_label(parent, text, point_size, bold, color);
    label->setWordWrap(true);
    return label;
}

void dark_field(QWidget* field) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, FIELD_BACKGROUND);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Window, BACKGROUND);
    palette.setColor(QPalette::WindowText, LABEL_TEXT);
    palette.setColor(QPalette::Button, FIELD_BACKGROUND);
    palette.setColor(QPalette::ButtonText, LABEL_TEXT);
    field->setPalette(palette);
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string join_heard_forms(const std::vector<std::string>& heard) {
    std::string joined;
    for (const auto& form : heard) joined += (joined.empty() ? "" : ", ") + form;
    return joined;
}

std::vector<std::string> split_heard_forms(const std::string& text) {
    std::vector<std::string> forms;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string form = text::trim(std::string_view(text).substr(start, comma - start));
        if (!form.empty()) forms.push_back(form);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return forms;
}

void VocabularyWindows::open() {
    if (!_window) _window = std::make_unique<VocabularyWindow>(_store);
    _window->reload();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

VocabularyWindow::VocabularyWindow(std::shared_ptr<VocabularyStore> store)
    : QWidget(nullptr, Qt::Window), _store(std::move(store)) {
    dark_window::set_up(*this, QStringLiteral("Vocabulary"), QSize(WIDTH, HEIGHT), dark_window::ScreenArea::whole);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(make_label(this, QStringLiteral("Words and names spelled your way"), 13, true, LABEL_TEXT));
    layout->addWidget(make_label(this,
                                 QStringLiteral("Every dictation is sent with these terms, most recent first, and "
                                                "what they are heard as is replaced by the term."),
                                 11, false, HINT_TEXT));
    _problem = make_label(this, {}, 11, false, QColor(255, 170, 90));
    _problem->setObjectName(QStringLiteral("problem"));
    _problem->hide();
    layout->addWidget(_problem);

    _terms = new QTreeWidget(this);
    _terms->setObjectName(QStringLiteral("terms"));
    _terms->setColumnCount(2);
    _terms->setHeaderLabels({QStringLiteral("Term"), QStringLiteral("Heard as")});
    _terms->setRootIsDecorated(false);
    _terms->setSelectionMode(QAbstractItemView::SingleSelection);
    _terms->header()->setStretchLastSection(true);
    _terms->setColumnWidth(0, 180);
    _terms->installEventFilter(this);
    dark_field(_terms);
    connect(_terms, &QTreeWidget::itemSelectionChanged, this, [this] { _show_chosen(); });
    layout->addWidget(_terms, 1);

    layout->addWidget(make_label(this, QStringLiteral("Term"), 11, false, LABEL_TEXT));
    _term = new QLineEdit(this);
    _term->setObjectName(QStringLiteral("term"));
    _term->setPlaceholderText(QStringLiteral("Vineela"));
    dark_field(_term);
    layout->addWidget(_term);
    layout->addWidget(make_label(this, QStringLiteral("Heard as (separate forms with commas; may be empty)"), 11, false, LABEL_TEXT));
    _heard = new QLineEdit(this);
    _heard->setObjectName(QStringLiteral("heard"));
    _heard->setPlaceholderText(QStringLiteral("vanilla, vineyla"));
    dark_field(_heard);
    layout->addWidget(_heard);
    connect(_term, &QLineEdit::returnPressed, this, [this] { _save(); });
    connect(_heard, &QLineEdit::returnPressed, this, [this] { _save(); });

    _status = make_label(this, {}, 11, false, HINT_TEXT);
    _status->setObjectName(QStringLiteral("status"));
    layout->addWidget(_status);

    auto* buttons = new QHBoxLayout();
    auto* start_new = new QPushButton(QStringLiteral("New"), this);
    start_new->setObjectName(QStringLiteral("new"));
    _delete_button = new QPushButton(QStringLiteral("Delete"), this);
    _delete_button->setObjectName(QStringLiteral("delete"));
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    for (auto* button : {start_new, _delete_button, save}) dark_field(button);
    connect(start_new, &QPushButton::clicked, this, [this] { _start_new(); });
    connect(_delete_button, &QPushButton::clicked, this, [this] { _delete(); });
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    buttons->addWidget(start_new);
    buttons->addWidget(_delete_button);
    buttons->addStretch(1);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    setTabOrder(_terms, _term);
    setTabOrder(_term, _heard);
    setTabOrder(_heard, save);
    reload();
    _term->setFocus();
}

void VocabularyWindow::reload() {
    const VocabularyRead read = _store->read();
    _problem->setVisible(read.problem.has_value());
    _problem->setText(read.problem ? qt(*read.problem) : QString());
    const QSignalBlocker quiet(_terms);
    _terms->clear();
    for (const auto& entry : read.entries) {
        auto* row = new QTreeWidgetItem(_terms, {qt(entry.term), qt(join_heard_forms(entry.heard))});  // owned by the list
        row->setData(0, Qt::UserRole, qt(entry.term));
        if (_editing && text::to_lower(entry.term) == text::to_lower(*_editing)) row->setSelected(true);
    }
    _delete_button->setEnabled(_editing.has_value());
}

void VocabularyWindow::_show_chosen() {
    const auto chosen = _terms->selectedItems();
    if (chosen.isEmpty()) {
        _editing.reset();
        _delete_button->setEnabled(false);
        return;
    }
    _editing = chosen.first()->data(0, Qt::UserRole).toString().toStdString();
    _term->setText(chosen.first()->text(0));
    _heard->setText(chosen.first()->text(1));
    _delete_button->setEnabled(true);
}

void VocabularyWindow::_start_new() {
    _terms->clearSelection();
    _editing.reset();
    _term->clear();
    _heard->clear();
    _status->clear();
    _term->setFocus();
}

void VocabularyWindow::_save() {
    const std::string term = text::trim(_term->text().toStdString());
    if (term.empty()) {
        _status->setText(QStringLiteral("Enter a term first"));
        _term->setFocus();
        return;
    }
    const VocabularyChange change =
        _store->save_entry(_editing, {term, split_heard_forms(_heard->text().toStdString())});
    if (change.saved) {
        _editing.reset();
        _term->clear();
        _heard->clear();
        _term->setFocus();
    }
    reload();
    _report(change, "Saved \u201c" + term + "\u201d");
}

void VocabularyWindow::_delete() {
    if (!_editing) return;
    const std::string term = *_editing;
    const VocabularyChange change = _store->remove_term(term);
    if (change.saved) {
        _editing.reset();
        _term->clear();
        _heard->clear();
    }
    reload();
    _report(change, "Deleted \u201c" + term + "\u201d");
    _terms->setFocus();
}

void VocabularyWindow::_report(const VocabularyChange& change, const std::string& done) {
    if (!change.saved) {
        _status->setText(qt(change.message));
    } else if (!change.message.empty()) {
        _status->setText(qt(done + ". " + change.message));
    } else {
        _status->setText(qt(done));
    }
}

void VocabularyWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VocabularyWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _terms && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            _delete();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillory
