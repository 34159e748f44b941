// The Vocabulary window on a real vocabulary.json, driven from the keyboard with QTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "desktop_qt/vocabulary_window.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using testing::ElementsAre;

class VocabularyWindowTest : public ::testing::Test {
protected:
    template <typename T>
    T* child(const char* name) {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The rows as shown: "term | heard as".
    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        auto* list = child<QTreeWidget>("terms");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const auto* row = list->topLevelItem(i);
            shown.push_back((row->text(0) + " | " + row->text(1)).toStdString());
        }
        return shown;
    }
    void type_into(const char* field, const QString& text) {
        auto* edit = child<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    ScratchDir dir;
    std::shared_ptr<VocabularyStore> store = std::make_shared<VocabularyStore>(dir / "vocabulary.json");
    std::unique_ptr<VocabularyWindow> window;
};

TEST_F(VocabularyWindowTest, AddEditAndDeleteFromTheKeyboard) {
    store->save_entry(std::nullopt, {"Kubernetes", {"cube an eighties"}});
    window = std::make_unique<VocabularyWindow>(store);
    window->show();
    EXPECT_THAT(rows(), ElementsAre("Kubernetes | cube an eighties"));

    // Type a term, Tab to the heard forms, Return adds it first and clears the form.
    QTest::keyClicks(child<QLineEdit>("term"), QStringLiteral("Vineela"));
    QTest::keyClick(child<QLineEdit>("term"), Qt::Key_Tab);
    QTest::keyClicks(child<QLineEdit>("heard"), QStringLiteral("vanilla,  vineyla ,"));
    QTest::keyClick(child<QLineEdit>("heard"), Qt::Key_Return);
    EXPECT_THAT(rows(), ElementsAre("Vineela | vanilla, vineyla", "Kubernetes | cube an eighties"));
    EXPECT_THAT(store->load(), ElementsAre(VocabularyEntry{"Vineela", {"vanilla", "vineyla"}},
                                           VocabularyEntry{"Kubernetes", {"cube an eighties"}}));
    EXPECT_TRUE(child<QLineEdit>("term")->text().isEmpty());
    // With QUILLORY_SCREENSHOT_DIR set, the window as rendered off screen, for the docs.
    if (const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR")) {
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/vocabulary_window.png")));
    }

    // Choosing a row puts it in the form; Return saves the edit in its place.
    auto* list = child<QTreeWidget>("terms");
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(child<QLineEdit>("term")->text(), QStringLiteral("Kubernetes"));
    type_into("heard", QStringLiteral("cube an eighties, k eights"));
    QTest::keyClick(child<QLineEdit>("heard"), Qt::Key_Return);
    EXPECT_THAT(store->load(), ElementsAre(VocabularyEntry{"Vineela", {"vanilla", "vineyla"}},
                                           VocabularyEntry{"Kubernetes", {"cube an eighties", "k eights"}}));

    // The Delete key on the chosen row removes it.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_THAT(rows(), ElementsAre("Kubernetes | cube an eighties, k eights"));
    EXPECT_THAT(store->load(), ElementsAre(VocabularyEntry{"Kubernetes", {"cube an eighties", "k eights"}}));
    EXPECT_EQ(child<QLabel>("status")->text().toStdString(), "Deleted \u201cVineela\u201d");
}

TEST_F(VocabularyWindowTest, AnEmptyTermIsRefusedAndMarkupStaysPlainText) {
    window = std::make_unique<VocabularyWindow>(store);
    window->show();
    QTest::keyClicks(child<QLineEdit>("heard"), QStringLiteral("something"));
    QTest::keyClick(child<QLineEdit>("heard"), Qt::Key_Return);
    EXPECT_EQ(child<QLabel>("status")->text(), QStringLiteral("Enter a term first"));
    EXPECT_TRUE(store->load().empty());

    type_into("term", QStringLiteral("<b>C++</b>"));
    QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton);
    EXPECT_THAT(rows(), ElementsAre("<b>C++</b> | something"));
    EXPECT_EQ(child<QLabel>("status")->textFormat(), Qt::PlainText);
}

TEST_F(VocabularyWindowTest, ADamagedFileIsShownAndKeptAsideByTheFirstSave) {
    write_file(dir / "vocabulary.json", "[{\"term\": ");
    window = std::make_unique<VocabularyWindow>(store);
    window->show();
    auto* problem = child<QLabel>("problem");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_THAT(problem->text().toStdString(), testing::HasSubstr("vocabulary.json cannot be read"));

    QTest::keyClicks(child<QLineEdit>("term"), QStringLiteral("n8n"));
    QTest::keyClick(child<QLineEdit>("term"), Qt::Key_Return);
    EXPECT_FALSE(problem->isVisible());
    EXPECT_THAT(child<QLabel>("status")->text().toStdString(),
                testing::HasSubstr("it was kept as vocabulary.json.damaged"));
    EXPECT_EQ(read_file(dir / "vocabulary.json.damaged"), "[{\"term\": ");
    EXPECT_THAT(rows(), ElementsAre("n8n | "));
}

TEST(HeardForms, AreSplitAtCommasAndJoinedWithThem) {
    EXPECT_THAT(split_heard_forms(" a b , ,c,"), ElementsAre("a b", "c"));
    EXPECT_TRUE(split_heard_forms("").empty());
    EXPECT_EQ(join_heard_forms({"a b", "c"}), "a b, c");
}

}  // namespace
}  // namespace quillory::test
