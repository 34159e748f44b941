// "Add this to my vocabulary" spoken over a selection: what is added, what is refused, and
// that the next upload carries the new term.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "command_fixture.h"

namespace quillory::test {
namespace {

struct AddCase {
    const char* name;
    std::string selection;
    std::vector<std::string> stored;  // the terms afterwards
    Notification shown;
};

Notification note(std::string subtitle, std::string message) { return {"Quillory", std::move(subtitle), std::move(message)}; }

// This is 61 bytes in UTF-8, as the last letter takes two, so accepting it shows that the limit
// counts characters, not bytes.
const std::string SIXTY = std::string(59, 'x') + "\u00e9";  // 60 characters

// CommandTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class SpokenAdd : public CommandTest, public testing::WithParamInterface<AddCase> {};

TEST_P(SpokenAdd, AddsTheSelectionOrSaysWhyNot) {
    vocabulary->add_term("Kubernetes");
    set_transcript("Add this to my vocabulary.");
    // The checks below follow with no wait, so the command must be finished when this returns.
    speak_command(GetParam().selection);
    std::vector<std::string> terms;
    for (const auto& entry : vocabulary->load()) terms.push_back(entry.term);
    EXPECT_EQ(terms, GetParam().stored);
    EXPECT_EQ(notifier->all(), std::vector<Notification>{GetParam().shown});
    // The phrase is handled without the chat model, even when the selection is refused.
    EXPECT_TRUE(chats().empty());
}

// A known term matches whatever its case: the new spelling replaces the old one and the list keeps
// one entry. SIXTY plus one letter is 61 characters, the first length refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenAdd,
    testing::Values(
        AddCase{"AWord", "Vineela", {"Vineela", "Kubernetes"}, note("Added to Vocabulary", "Vineela")},
        AddCase{"TrimmedPhraseWithDigitsAndDots", "  n8n.io cloud\n", {"n8n.io cloud", "Kubernetes"},
                note("Added to Vocabulary", "n8n.io cloud")},
        AddCase{"SixtyCharacters", SIXTY, {SIXTY, "Kubernetes"}, note("Added to Vocabulary", SIXTY)},
        AddCase{"AKnownTermMovesFirst", "kubernetes", {"kubernetes"}, note("Added to Vocabulary", "kubernetes")},
        AddCase{"SixtyOneCharacters", SIXTY + "y", {"Kubernetes"},
                note("Not Added to Vocabulary",
                     "The selection is longer than 60 characters: select a word, a name or a short phrase")},
        AddCase{"TwoLines", "Vineela\nKumar", {"Kubernetes"},
                note("Not Added to Vocabulary", "The selection spans more than one line: select a word, a name or a short phrase")},
        AddCase{"NothingSelected", "", {"Kubernetes"},
                note("No Text Selected", "Please highlight text before using voice command")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The first upload is sent while the vocabulary is still empty, so it has no prompt part; the term
// it adds appears in the prompt of the second.
TEST_F(CommandTest, TheNextUploadCarriesTheAddedTerm) {
    set_transcript("add to vocabulary");
    speak_command("Vineela");
    set_transcript("make it formal");
    speak_command("hello");
    const auto uploads = requests_to(TRANSCRIPTION_PATH);
    ASSERT_EQ(uploads.size(), 2u);
    // Returns nullopt when the upload has no such part, which keeps a missing prompt apart from an
    // empty one.
    auto prompt_of = [](const RecordedRequest& upload) -> std::optional<std::string> {
        for (const auto& part : upload.parts) {
            if (part.name == "prompt") return part.content;
        }
        return std::nullopt;
    };
    EXPECT_EQ(prompt_of(uploads[0]), std::nullopt);
    EXPECT_EQ(prompt_of(uploads[1]), "Glossary: Vineela.");
}

}  // namespace
}  // namespace quillory::test
