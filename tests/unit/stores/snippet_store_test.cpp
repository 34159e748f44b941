/*
 * Exercises a store that keeps snippets as a JSON array of records: saving appends one under a new
 * id, deleting filters by id, and loading lists what can be read as a record. Tests compare the
 * raw file as well as the loaded list, because the store must carry along elements it does not
 * list. Unusable files read as empty and give way to the next save. When a write fails, a line is
 * printed and the file keeps its earlier contents.
 */
#include "core/stores/snippet_store.h"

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
using testing::Field;
using testing::IsEmpty;
using testing::StartsWith;

class Snippets : public testing::Test {
protected:
    test::ScratchDir dir;
    // The Quillory folder is not created here, so the first save or delete has to make it.
    std::filesystem::path file = dir / "Quillory" / "snippets.json";
    SnippetStore store{file};
};

TEST_F(Snippets, MissingFileReadsAsEmpty) { EXPECT_TRUE(store.load_snippets().empty()); }

TEST_F(Snippets, SavedRecordsAreWrittenByteExactInCreationOrder) {
    const test::UmaskGuard permissive(0);
    const Snippet first = store.save_snippet("my address", "1 Main St");
    // The same trigger phrase again: phrases need not be unique, and only the id tells the two
    // records apart.
    const Snippet second = store.save_snippet("my address", "Caf\u00e9 \U0001F600");
    EXPECT_NE(first.id, second.id);
    // The shape of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_THAT(first.id, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    // The ids differ on every run, so they are spliced into the expected text. Non-ASCII content
    // is written as escapes, with U+1F600 split into the surrogate pair d83d and de00.
    EXPECT_EQ(read_file(file),
              "[\n"
              "  {\n"
              "    \"id\": \"" + first.id + "\",\n"
              "    \"trigger_phrase\": \"my address\",\n"
              "    \"content\": \"1 Main St\"\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"" + second.id + "\",\n"
              "    \"trigger_phrase\": \"my address\",\n"
              "    \"content\": \"Caf\\u00e9 \\ud83d\\ude00\"\n"
              "  }\n"
              "]");
    EXPECT_EQ(file_mode(file), 0600u);
    EXPECT_THAT(store.load_snippets(), ElementsAre(first, second));
}

TEST_F(Snippets, DeleteRemovesEveryRecordWithTheId) {
    test::write_file(file, R"([{"id": "a", "trigger_phrase": "t1", "content": "c1"},
                               {"id": "b", "trigger_phrase": "t2", "content": "c2"},
                               {"id": "a", "trigger_phrase": "t3", "content": "c3"}])");
    // Both the first and the third record carry this id, so stopping at the first match would
    // leave t3 behind.
    store.delete_snippet("a");
    EXPECT_THAT(store.load_snippets(), ElementsAre(Snippet{"b", "t2", "c2"}));
    store.delete_snippet("b");
    // Removing the last record leaves an empty array, not a missing file.
    EXPECT_EQ(read_file(file), "[]");
}

TEST_F(Snippets, DeletingAnUnknownIdRewritesTheSameRecords) {
    const Snippet kept = store.save_snippet("sig", "Best regards");
    const std::string before = read_file(file);
    // The contents will be the same before and after, so the widened mode serves as a marker: only
    // a fresh write brings it back to 0600.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    store.delete_snippet("no-such-id");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(file_mode(file), 0600u);  // it was written again
    EXPECT_THAT(store.load_snippets(), ElementsAre(kept));
}

TEST_F(Snippets, DeletingWithNoFileWritesAnEmptyArray) {
    store.delete_snippet("x");
    EXPECT_EQ(read_file(file), "[]");
}

TEST_F(Snippets, ElementsThatAreNotRecordsAreSkippedButKept) {
    test::write_file(file, R"([7, {"id": "a", "trigger_phrase": "t", "content": "c"}, "x", null])");
    EXPECT_THAT(store.load_snippets(), ElementsAre(Snippet{"a", "t", "c"}));
    const Snippet added = store.save_snippet("t2", "c2");
    // These ten bytes show that 7 is still the first element, with the record after it. The save
    // works on the whole array, not on the filtered list that load_snippets returns.
    EXPECT_EQ(read_file(file).substr(0, 10), "[\n  7,\n  {");
    EXPECT_THAT(store.load_snippets(), ElementsAre(Snippet{"a", "t", "c"}, added));
}

// Hand-edited records: a member that is missing (or not text) reads as "", and the record
// is listed and deletable like any other.
TEST_F(Snippets, HandEditedRecordsReadMissingMembersAsEmpty) {
    // In the third record the id is the number 4, which reads as "" and not as "4".
    test::write_file(file, R"([{"id": "b"}, {"trigger_phrase": "sig"}, {"content": "Best, Ann", "id": 4}, {}])");
    EXPECT_THAT(store.load_snippets(), ElementsAre(Snippet{"b", "", ""}, Snippet{"", "sig", ""},
                                                   Snippet{"", "", "Best, Ann"}, Snippet{"", "", ""}));
    store.delete_snippet("b");
    EXPECT_THAT(store.load_snippets(),
                ElementsAre(Snippet{"", "sig", ""}, Snippet{"", "", "Best, Ann"}, Snippet{"", "", ""}));
    // Matches by the id as read, so one call removes the two records without an id and the one
    // whose id is a number.
    store.delete_snippet("");  // every record whose id reads as ""
    EXPECT_THAT(store.load_snippets(), IsEmpty());
    EXPECT_EQ(read_file(file), "[]");
}

TEST_F(Snippets, RecordsNestedTooDeeplyReadAsEmptyAndAreReplacedByTheNextSave) {
    const std::size_t depth = 200'000;
    // The outer pair makes this a well-formed array whose one element is nested 200,000 levels
    // deep. The save that follows must not be stopped by it.
    test::write_file(file, "[" + std::string(depth, '[') + std::string(depth, ']') + "]");
    EXPECT_TRUE(store.load_snippets().empty());
    const Snippet added = store.save_snippet("t", "c");
    EXPECT_THAT(store.load_snippets(), ElementsAre(added));
}

class DamagedSnippets : public Snippets, public testing::WithParamInterface<std::string> {};

TEST_P(DamagedSnippets, ReadAsEmptyAndAreReplacedByTheNextSave) {
    test::write_file(file, GetParam());
    EXPECT_TRUE(store.load_snippets().empty());
    const Snippet added = store.save_snippet("t", "c");
    EXPECT_THAT(store.load_snippets(), ElementsAre(added));
}

// Text that breaks off, an empty file, and two valid JSON values that are not arrays. A lone
// record object is not taken as a list of one.
INSTANTIATE_TEST_SUITE_P(Files, DamagedSnippets,
                         testing::Values("[{\"id\": ", "", "{\"id\": \"a\"}", "null"));

TEST_F(Snippets, AFailedWriteIsLoggedAndTheCallerStillGetsTheRecord) {
    // A regular file takes the folder's name, so snippets.json has nowhere to go.
    test::write_file(dir / "Quillory", "a file where the folder should be");
    Snippet record;
    const std::string output = capture_stdout([&] { record = store.save_snippet("t", "c"); });
    EXPECT_THAT(output, StartsWith("[Snippets] Failed to save: "));
    EXPECT_EQ(record.trigger_phrase, "t");
    EXPECT_EQ(record.content, "c");
    // 32 hex digits and 4 hyphens: the id is made even though nothing could be stored.
    EXPECT_EQ(record.id.size(), 36u);
    EXPECT_TRUE(store.load_snippets().empty());

    // The list is already empty, yet deleting still tries to write and so reports the same
    // failure.
    const std::string delete_output = capture_stdout([&] { store.delete_snippet(record.id); });
    EXPECT_THAT(delete_output, StartsWith("[Snippets] Failed to save: "));
}

TEST_F(Snippets, AFullDiskLosesTheNewRecordButNotTheFile) {
    const Snippet kept = store.save_snippet("long", std::string(400, 'x'));
    const std::string before = read_file(file);
    std::string output;
    {
        // The kept record alone has 400 characters of content, so writing it again with the new
        // one exceeds 256 bytes. The block lifts the limit before the file is checked.
        const test::FileSizeLimit full_disk(256);
        output = capture_stdout([&] { store.save_snippet("t", "c"); });
    }
    EXPECT_THAT(output, StartsWith("[Snippets] Failed to save: "));
    EXPECT_EQ(read_file(file), before);
    EXPECT_THAT(store.load_snippets(), ElementsAre(kept));
}

}  // namespace
}  // namespace quillory
