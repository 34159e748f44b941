#include "core/stores/vocabulary_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/capture_stdout.h"
#include "support/fault_guards.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::capture_stdout;
using test::file_mode;
using test::read_file;
using testing::ElementsAre;
using testing::HasSubstr;

class VocabularyFile : public testing::Test {
protected:
    std::vector<std::string> terms() const {
        std::vector<std::string> all;
        for (const auto& entry : store.load()) all.push_back(entry.term);
        return all;
    }

    test::ScratchDir dir;
    std::filesystem::path file = dir / "Quillory" / "vocabulary.json";
    VocabularyStore store{file};
};

TEST_F(VocabularyFile, MissingFileReadsAsEmptyWithoutAProblem) {
    const VocabularyRead read = store.read();
    EXPECT_TRUE(read.entries.empty());
    EXPECT_FALSE(read.problem);
}

TEST_F(VocabularyFile, AddedTermsComeFirstAndAreWrittenLikeTheOtherStores) {
    const test::UmaskGuard permissive(0);
    EXPECT_TRUE(store.add_term("Kubernetes").saved);
    EXPECT_TRUE(store.add_term("  Zo\u00eb ").saved);
    EXPECT_EQ(read_file(file),
              "[\n"
              "  {\n"
              "    \"term\": \"Zo\\u00eb\",\n"
              "    \"heard\": []\n"
              "  },\n"
              "  {\n"
              "    \"term\": \"Kubernetes\",\n"
              "    \"heard\": []\n"
              "  }\n"
              "]");
    EXPECT_EQ(file_mode(file), 0600u);
    EXPECT_THAT(terms(), ElementsAre("Zo\u00eb", "Kubernetes"));
}

TEST_F(VocabularyFile, AddingAKnownTermInAnyCaseMovesItFirstWithItsHeardFormsAndTheNewSpelling) {
    test::write_file(file, R"([{"term": "n8n", "heard": ["nan"]},
                               {"term": "vineela", "heard": ["vanilla", "vineyla"], "note": "colleague"}])");
    store.add_term("Vineela");
    EXPECT_THAT(store.load(), ElementsAre(VocabularyEntry{"Vineela", {"vanilla", "vineyla"}},
                                          VocabularyEntry{"n8n", {"nan"}}));
    EXPECT_THAT(read_file(file), HasSubstr("\"note\": \"colleague\""));  // members of its own stay
}

TEST_F(VocabularyFile, HandEditedFilesAreReadAsWrittenAndOddElementsSurviveRewrites) {
    test::write_file(file, R"([7, {"term": "C++"}, {"term": "n8n.io", "heard": ["nan dot io", 3, "  "]},
                               {"heard": ["no term"]}, {"term": "  "}])");
    EXPECT_THAT(store.load(), ElementsAre(VocabularyEntry{"C++", {}}, VocabularyEntry{"n8n.io", {"nan dot io"}}));
    EXPECT_FALSE(store.read().problem);
    store.add_term("Kubernetes");
    const std::string rewritten = read_file(file);
    EXPECT_THAT(rewritten, HasSubstr("\"no term\""));
    EXPECT_THAT(rewritten, HasSubstr("  7,\n"));
    EXPECT_THAT(terms(), ElementsAre("Kubernetes", "C++", "n8n.io"));
}

TEST_F(VocabularyFile, EditsKeepTheirPlaceNewEntriesComeFirstAndDuplicatesMerge) {
    store.add_term("gamma");
    store.add_term("beta");
    store.add_term("alpha");
    // An edit renames in place, with tidy heard forms.
    store.save_entry("beta", {"Beta-2", {" bay ta ", "BAY TA", "", "better"}});
    EXPECT_THAT(store.load(), ElementsAre(VocabularyEntry{"alpha", {}}, VocabularyEntry{"Beta-2", {"bay ta", "better"}},
                                          VocabularyEntry{"gamma", {}}));
    // A new entry comes first; renaming onto another term leaves one entry of it.
    store.save_entry(std::nullopt, {"delta", {"delter"}});
    store.save_entry("gamma", {"Alpha", {"alfa"}});
    EXPECT_THAT(store.load(), ElementsAre(VocabularyEntry{"delta", {"delter"}}, VocabularyEntry{"Beta-2", {"bay ta", "better"}},
                                          VocabularyEntry{"Alpha", {"alfa"}}));
    store.remove_term("BETA-2");
    EXPECT_THAT(terms(), ElementsAre("delta", "Alpha"));
    EXPECT_FALSE(store.save_entry(std::nullopt, {"  ", {"x"}}).saved);
    EXPECT_THAT(terms(), ElementsAre("delta", "Alpha"));
}

TEST_F(VocabularyFile, UsedTermsMoveFirstAndAnUnchangedOrderIsNotWrittenAgain) {
    store.add_term("c");
    store.add_term("b");
    store.add_term("a");
    store.mark_used({"C", "b", "unknown"});
    EXPECT_THAT(terms(), ElementsAre("c", "b", "a"));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    store.mark_used({"c"});
    EXPECT_EQ(file_mode(file), 0644u);  // not written
}

class DamagedVocabulary : public VocabularyFile, public testing::WithParamInterface<std::string> {};

TEST_P(DamagedVocabulary, IsReportedAndKeptAsideByTheNextChangeNeverOverwritten) {
    const std::string damaged = GetParam();
    test::write_file(file, damaged);
    const VocabularyRead read = store.read();
    EXPECT_TRUE(read.entries.empty());
    ASSERT_TRUE(read.problem);
    EXPECT_THAT(*read.problem, HasSubstr("vocabulary.json cannot be read"));

    // Using the vocabulary changes nothing on disk.
    store.mark_used({"anything"});
    EXPECT_EQ(read_file(file), damaged);

    VocabularyChange change;
    const std::string output = capture_stdout([&] { change = store.add_term("Vineela"); });
    EXPECT_TRUE(change.saved);
    EXPECT_EQ(change.message, "vocabulary.json could not be read; it was kept as vocabulary.json.damaged and a new list was started");
    EXPECT_THAT(output, HasSubstr("[Vocabulary] vocabulary.json could not be read; it was kept as"));
    EXPECT_EQ(read_file(dir / "Quillory" / "vocabulary.json.damaged"), damaged);
    EXPECT_THAT(terms(), ElementsAre("Vineela"));
    EXPECT_FALSE(store.read().problem);

    // A second damaged file never replaces the first one kept.
    test::write_file(file, damaged);
    capture_stdout([&] { change = store.add_term("n8n"); });
    EXPECT_THAT(change.message, HasSubstr("kept as vocabulary.json.damaged.1"));
    EXPECT_EQ(read_file(dir / "Quillory" / "vocabulary.json.damaged"), damaged);
    EXPECT_EQ(read_file(dir / "Quillory" / "vocabulary.json.damaged.1"), damaged);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedVocabulary,
                         testing::Values("[{\"term\": \"Vinee", "", "{\"term\": \"a\"}", "null", "\xff\xfe"));

TEST_F(VocabularyFile, AFailedWriteIsLoggedReportedAndLosesNothingStored) {
    store.add_term("kept");
    const std::string before = read_file(file);
    std::string output;
    VocabularyChange change;
    {
        const test::FileSizeLimit full_disk(256);
        output = capture_stdout([&] { change = store.add_term(std::string(400, 'x')); });
    }
    EXPECT_FALSE(change.saved);
    EXPECT_THAT(change.message, HasSubstr("The vocabulary could not be saved: "));
    EXPECT_THAT(output, HasSubstr("[Vocabulary] Failed to save: "));
    EXPECT_EQ(read_file(file), before);
}

}  // namespace
}  // namespace quillory
