#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "core/stores/vocabulary_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillory {

// The "Vocabulary" window: the terms with the forms they are heard as, most recent first,
// and a form below the list. Choosing a row puts it in the form for editing; Save (or
// Return in either field) writes the form as a new term or over the chosen one and clears
// it for the next; Delete (or the Delete key on the list) removes the chosen term; New
// clears the form; Escape closes. Every change goes straight to the store, which also
// serialises it with dictations marking terms used. Everything shown is plain text.
//
// Object names for tests: "terms", "term", "heard", "save", "new", "delete", "problem", "status".
class VocabularyWindow final : public QWidget {
public:
    explicit VocabularyWindow(std::shared_ptr<VocabularyStore> store);

    // Reads the store again (the list may have changed by voice or by use meanwhile).
    void reload();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _save();
    void _delete();
    void _start_new();
    void _show_chosen();
    void _report(const VocabularyChange& change, const std::string& done);

    std::shared_ptr<VocabularyStore> _store;
    QTreeWidget* _terms = nullptr;
    QLineEdit* _term = nullptr;
    QLineEdit* _heard = nullptr;
    QPushButton* _delete_button = nullptr;
    QLabel* _problem = nullptr;
    QLabel* _status = nullptr;
    std::optional<std::string> _editing;  // the term the form is editing, if any
};

// At most one Vocabulary window: opening again brings it forward with the list read anew.
class VocabularyWindows {
public:
    explicit VocabularyWindows(std::shared_ptr<VocabularyStore> store) : _store(std::move(store)) {}
    void open();

private:
    std::shared_ptr<VocabularyStore> _store;
    std::unique_ptr<VocabularyWindow> _window;
};

// Heard forms as the window shows and reads them: separated by commas.
std::string join_heard_forms(const std::vector<std::string>& heard);
std::vector<std::string> split_heard_forms(const std::string& text);

}  // namespace quillory
