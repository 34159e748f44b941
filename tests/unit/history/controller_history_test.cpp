#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/app/menu/menu_ids.h"
#include "core/stores/history_service.h"
#include "support/capture_stdout.h"
#include "support/fault_guards.h"
#include "support/scratch_dir.h"
#include "unit/app/app_fixture.h"

namespace quillory::test {
namespace {

using Kind = ControllerEvent::Kind;
using testing::HasSubstr;

const std::chrono::system_clock::time_point NOW = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

// The controller with a real history on a scratch file; "Keep History" as the test says.
class ControllerHistory : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        system->frontmost_app = "thunderbird";
        customize = [this](AppDependencies& deps) {
            deps.history = history;
            deps.stores.get_history_enabled = [this] { return keep_history; };
            deps.stores.set_history_enabled = [this](bool on) { keep_history = on; };
            deps.stores.get_history_limits = [] { return HistoryLimits{14, 200}; };
            deps.show_history_window = [this](std::function<void(const std::string&)> paste_again) {
                ++windows_opened;
                window_paste_again = std::move(paste_again);
            };
        };
    }
    void TearDown() override {
        AppFixture::TearDown();
        history.reset();
    }

    void click(const char* id) {
        auto* item = desktop->menu.find(id);
        ASSERT_NE(item, nullptr) << id;
        item->action();
    }

    // What the history holds once everything asked so far has run, newest first.
    std::vector<HistoryEntry> kept() {
        std::vector<HistoryEntry> entries;
        history->search("", 100, [&](HistoryRead read) { entries = std::move(read.entries); });
        history->flush();
        desktop->run_posted();
        return entries;
    }

    void deliver(ControllerEvent event) {
        app->event_queue()->post(std::move(event));
        drain();
    }

    ScratchDir dir;
    std::filesystem::path file = dir / "Quillory" / "history.sqlite";
    std::shared_ptr<HistoryService> history = std::make_shared<HistoryService>(HistoryService::Parts{
        file, [this](std::function<void()> work) { desktop->post_to_main(std::move(work)); },
        [this](const std::string& title, const std::string& message) { desktop->notify({"Quillory", title, message}); },
        [] { return HistoryLimits{}; }, [] { return NOW; }});
    bool keep_history = false;
    int windows_opened = 0;
    std::function<void(const std::string&)> window_paste_again;
};

// Every kind of event that can reach the cursor or the clipboard, and whether the history
// keeps it: only results the pipelines marked (a dictation, a command answer, a friendly
// rewrite), never a snippet, a copy of the selection or a text pasted again.
TEST_F(ControllerHistory, KeepsOnlyDeliveredResultsAndOnlyWhileOn) {
    struct Case {
        const char* name;
        ControllerEvent event;
        const char* kept_mode;  // nullptr: not kept
    };
    const std::vector<Case> cases{
        {"dictation", ControllerEvent::deliver("dictated words", true, "").for_history(history_mode::DICTATION),
         history_mode::DICTATION},
        {"snippet", ControllerEvent::deliver("snippet content", false, ""), nullptr},
        {"edited selection", ControllerEvent::paste("fixed grammar", false).for_history(history_mode::COMMAND),
         history_mode::COMMAND},
        {"reply on the clipboard", ControllerEvent::clipboard("drafted reply").for_history(history_mode::COMMAND),
         history_mode::COMMAND},
        {"friendly rewrite", ControllerEvent::paste("softer words", false).for_history(history_mode::FRIENDLY),
         history_mode::FRIENDLY},
        {"copy of the selection", ControllerEvent::clipboard("selected text"), nullptr},
        {"pasted again", ControllerEvent::paste("dictated words", false), nullptr},
    };
    for (const bool on : {false, true}) {
        keep_history = on;
        build();
        for (const auto& c : cases) {
            const std::size_t before = kept().size();
            const std::size_t pasted = insertion->pasted.size() + insertion->clipboard.size();
            deliver(c.event);
            EXPECT_EQ(insertion->pasted.size() + insertion->clipboard.size(), pasted + 1) << c.name;
            const auto entries = kept();
            if (!on || c.kept_mode == nullptr) {
                EXPECT_EQ(entries.size(), before) << c.name << (on ? " (on)" : " (off)");
                continue;
            }
            ASSERT_EQ(entries.size(), before + 1) << c.name;
            EXPECT_EQ(entries[0].text, c.event.text) << c.name;
            EXPECT_EQ(entries[0].mode, c.kept_mode) << c.name;
            EXPECT_EQ(entries[0].app, "email") << c.name;
            EXPECT_EQ(entries[0].time, NOW) << c.name;
        }
        app.reset();
    }
    EXPECT_EQ(kept().size(), 4u);
}

TEST_F(ControllerHistory, PasteLastTranscriptWorksAsBeforeAndAddsNoEntry) {
    for (const bool on : {false, true}) {
        keep_history = on;
        build();
        insertion->pasted.clear();
        deliver(ControllerEvent::deliver("the last words", true, "").for_history(history_mode::DICTATION));
        app->paste_last_transcript();
        drain();
        EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"the last words", true},
                                                                               {"the last words", true}}));
        app.reset();
    }
    EXPECT_EQ(kept().size(), 1u);
}

TEST_F(ControllerHistory, KeepHistoryToggleTellsWhatIsKeptAndOffersToDeleteIt) {
    build();
    const auto* item = desktop->menu.find(menu_id::KEEP_HISTORY);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, "Keep History");
    EXPECT_FALSE(item->checked);
    ASSERT_NE(desktop->menu.find(menu_id::HISTORY), nullptr);
    EXPECT_EQ(desktop->menu.find(menu_id::HISTORY)->title, "History...");

    // On: stored, checked, and one message saying what is kept, where and for how long.
    click(menu_id::KEEP_HISTORY);
    EXPECT_TRUE(keep_history);
    EXPECT_TRUE(desktop->menu.find(menu_id::KEEP_HISTORY)->checked);
    ASSERT_EQ(desktop->alerts.size(), 1u);
    EXPECT_EQ(desktop->alerts[0].first, "Keep History");
    EXPECT_THAT(desktop->alerts[0].second, HasSubstr(file.string()));
    EXPECT_THAT(desktop->alerts[0].second, HasSubstr("Recordings are never kept"));
    EXPECT_THAT(desktop->alerts[0].second, HasSubstr("older than 14 days or beyond the newest 200"));
    deliver(ControllerEvent::deliver("kept words", true, "").for_history(history_mode::DICTATION));
    ASSERT_EQ(kept().size(), 1u);

    // Off, keeping what is there: asked once, nothing deleted.
    desktop->answer_alert = [](const std::string&) { return false; };
    click(menu_id::KEEP_HISTORY);
    EXPECT_FALSE(keep_history);
    EXPECT_FALSE(desktop->menu.find(menu_id::KEEP_HISTORY)->checked);
    ASSERT_EQ(desktop->alerts.size(), 2u);
    EXPECT_EQ(desktop->alert_buttons[1].ok, "Delete History");
    EXPECT_EQ(kept().size(), 1u);
    deliver(ControllerEvent::deliver("not kept", true, "").for_history(history_mode::DICTATION));
    EXPECT_EQ(kept().size(), 1u);

    // On and off again, deleting: the file is gone and the user is told.
    desktop->answer_alert = nullptr;
    click(menu_id::KEEP_HISTORY);
    click(menu_id::KEEP_HISTORY);
    history->flush();
    desktop->run_posted();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_THAT(desktop->notifications(), testing::Contains(Notification{"Quillory", "History Deleted",
                                                                         "The kept history has been deleted."}));
    EXPECT_TRUE(kept().empty());
}

TEST_F(ControllerHistory, HistoryItemOpensTheWindowWhosePasteAgainGoesThroughTheInserter) {
    keep_history = true;
    build();
    click(menu_id::HISTORY);
    ASSERT_EQ(windows_opened, 1);
    window_paste_again("from the history");
    drain();
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"from the history", false}}));
    EXPECT_TRUE(kept().empty()) << "pasting again is not a new result";
}

TEST_F(ControllerHistory, FullDiskLosesOnlyTheHistoryEntryNeverTheDictation) {
    keep_history = true;
    build();
    deliver(ControllerEvent::deliver("room for this", true, "").for_history(history_mode::DICTATION));
    ASSERT_EQ(kept().size(), 1u);
    const std::string big(256 * 1024, 'w');
    const std::string output = capture_stdout([&] {
        const FileSizeLimit full(std::filesystem::file_size(file));
        deliver(ControllerEvent::deliver(big, true, "").for_history(history_mode::DICTATION));
        history->flush();
    });
    ASSERT_EQ(insertion->pasted.size(), 2u);
    EXPECT_EQ(insertion->pasted[1].first, big);
    EXPECT_THAT(output, HasSubstr("[History] An entry was not kept: "));
    EXPECT_EQ(kept().size(), 1u);
}

}  // namespace
}  // namespace quillory::test
