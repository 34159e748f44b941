#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/services/curl_http_client.h"
#include "core/settings/settings_form.h"
#include "core/settings/settings_texts.h"
#include "support/recording_http_server.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// The window as the form sees it: fields the test types into, and what was shown.
class FakeSettingsView final : public SettingsView {
public:
    std::string key_text(KeyKind kind) const override { return typed.at(kind); }
    void set_status(KeyKind kind, const std::string& text) override { statuses[kind].push_back(text); }
    void set_test_enabled(KeyKind kind, bool enabled) override { test_enabled[kind] = enabled; }
    void close_window() override { ++closed; }

    std::string status(KeyKind kind) const {
        const auto found = statuses.find(kind);
        return found == statuses.end() || found->second.empty() ? "" : found->second.back();
    }

    std::map<KeyKind, std::string> typed{{KeyKind::groq, ""}, {KeyKind::google, ""}};
    std::map<KeyKind, std::vector<std::string>> statuses;
    std::map<KeyKind, bool> test_enabled{{KeyKind::groq, true}, {KeyKind::google, true}};
    int closed = 0;
};

// The main thread's queue: workers post into it, the test (playing the main thread) runs it.
class MainQueue {
public:
    MainThreadHandBack::PostToMain poster() {
        return [this](std::function<void()> work) {
            const std::lock_guard lock(_mutex);
            _work.push_back(std::move(work));
            _arrived.notify_all();
        };
    }
    bool wait_for_work(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(_mutex);
        return _arrived.wait_for(lock, timeout, [this] { return !_work.empty(); });
    }
    void run_all() {
        std::deque<std::function<void()>> work;
        {
            const std::lock_guard lock(_mutex);
            work.swap(_work);
        }
        for (auto& item : work) item();
    }
    std::size_t pending() const {
        const std::lock_guard lock(_mutex);
        return _work.size();
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::deque<std::function<void()>> _work;
};

// Holds a reply back until the test lets it go, so a test can act while a key test runs.
class HeldReply {
public:
    CannedReply wait_and_answer(int status) {
        std::unique_lock lock(_mutex);
        _arrived = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _released; });
        return {status, "{}"};
    }
    void wait_until_arrived() {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, 5s, [this] { return _arrived; });
    }
    void release() {
        const std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _arrived = false;
    bool _released = false;
};

class SettingsFormTest : public ::testing::Test {
protected:
    SettingsFormTest() {
        ServiceSettings services;
        services.groq_api_url = server.base_url();
        services.tts_api_url = server.base_url();
        tester = std::make_shared<KeyTester>(services, std::make_shared<CurlHttpClient>(), 2s);
        form = std::make_unique<SettingsForm>(view, tester, queue.poster(), [this](const std::string& groq, const std::string& google) {
            saved.emplace_back(groq, google);
        });
    }
    ~SettingsFormTest() override {
        form.reset();
        // Detached key tests hold the tester; wait until they have all ended.
        for (int i = 0; i < 500 && tester.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
    }

    RecordingHttpServer server;
    FakeSettingsView view;
    MainQueue queue;
    std::shared_ptr<const KeyTester> tester;
    std::vector<std::pair<std::string, std::string>> saved;
    std::unique_ptr<SettingsForm> form;
};

TEST_F(SettingsFormTest, ABlankFieldAsksForAKeyAndSendsNothing) {
    for (const char* blank : {"", "   ", "\t\n"}) {
        view.typed[KeyKind::groq] = blank;
        view.typed[KeyKind::google] = blank;
        form->test_key(KeyKind::groq);
        form->test_key(KeyKind::google);
        EXPECT_EQ(view.status(KeyKind::groq), "Enter a Groq API key first");
        EXPECT_EQ(view.status(KeyKind::google), "Enter a Google API key first");
        EXPECT_TRUE(view.test_enabled[KeyKind::groq]);
        EXPECT_TRUE(view.test_enabled[KeyKind::google]);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(SettingsFormTest, ATestDisablesItsButtonUntilTheResultReachesTheMainThread) {
    HeldReply held;
    server.reply_with("GET", "/openai/v1/models", [&](const RecordedRequest&) { return held.wait_and_answer(401); });
    view.typed[KeyKind::groq] = "  gsk_typed  ";
    form->test_key(KeyKind::groq);
    EXPECT_EQ(view.status(KeyKind::groq), "Testing key...");
    EXPECT_FALSE(view.test_enabled[KeyKind::groq]);
    EXPECT_TRUE(view.test_enabled[KeyKind::google]);  // the other button stays usable

    held.wait_until_arrived();
    form->cancel();  // the window stays usable while the test runs
    EXPECT_EQ(view.closed, 1);
    held.release();
    ASSERT_TRUE(queue.wait_for_work());
    EXPECT_EQ(view.status(KeyKind::groq), "Testing key...");  // nothing touched off the main thread
    queue.run_all();
    EXPECT_EQ(view.status(KeyKind::groq), "Invalid key (HTTP 401)");
    EXPECT_TRUE(view.test_enabled[KeyKind::groq]);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer gsk_typed");  // trimmed
}

TEST_F(SettingsFormTest, BothKeysCanBeTestedAtOnce) {
    server.reply("GET", "/openai/v1/models", {200, "{}"});
    server.reply("GET", "/v1/voices", {403, "{}"});
    view.typed[KeyKind::groq] = "gsk_one";
    view.typed[KeyKind::google] = "AIza_two";
    form->test_key(KeyKind::groq);
    form->test_key(KeyKind::google);
    for (int i = 0; i < 500 && queue.pending() < 2; ++i) std::this_thread::sleep_for(10ms);
    queue.run_all();
    EXPECT_EQ(view.status(KeyKind::groq), "Groq key is valid");
    EXPECT_EQ(view.status(KeyKind::google), "Invalid key (HTTP 403)");
    EXPECT_TRUE(view.test_enabled[KeyKind::groq]);
    EXPECT_TRUE(view.test_enabled[KeyKind::google]);
}

TEST_F(SettingsFormTest, AResultArrivingAfterTheFormIsGoneTouchesNothing) {
    server.reply("GET", "/openai/v1/models", {200, "{}"});
    view.typed[KeyKind::groq] = "gsk_late";
    form->test_key(KeyKind::groq);
    ASSERT_TRUE(queue.wait_for_work());
    const std::size_t shown_before = view.statuses[KeyKind::groq].size();
    form.reset();
    queue.run_all();  // the posted result runs after the window went away
    EXPECT_EQ(view.statuses[KeyKind::groq].size(), shown_before);
    EXPECT_FALSE(view.test_enabled[KeyKind::groq]);
}

TEST_F(SettingsFormTest, AFormGoneBeforeTheReplyPostsNothingAtAll) {
    HeldReply held;
    server.reply_with("GET", "/v1/voices", [&](const RecordedRequest&) { return held.wait_and_answer(200); });
    view.typed[KeyKind::google] = "AIza_gone";
    form->test_key(KeyKind::google);
    held.wait_until_arrived();
    form.reset();
    held.release();
    for (int i = 0; i < 500 && tester.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(tester.use_count(), 1) << "the key test did not end";
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(SettingsFormTest, KeysThatCannotBeUsedAreRefusedBeforeAnyRequestOrSave) {
    for (const char* bad : {"gsk_abc\r\nX-Injected: 1", "gsk abc", "gsk\tabc"}) {
        view.typed[KeyKind::groq] = bad;
        view.typed[KeyKind::google] = "";
        form->test_key(KeyKind::groq);
        EXPECT_EQ(view.status(KeyKind::groq), settings_texts::UNUSABLE_KEY);
        EXPECT_TRUE(view.test_enabled[KeyKind::groq]);

        view.typed[KeyKind::groq] = "gsk_fine";
        view.typed[KeyKind::google] = bad;
        form->save();
        EXPECT_EQ(view.status(KeyKind::google), settings_texts::UNUSABLE_KEY);
    }
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(view.closed, 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SettingsFormTest, SaveHandsOverBothTrimmedKeysAndCloses) {
    const struct {
        std::string groq;
        std::string google;
        std::pair<std::string, std::string> expected;
    } cases[] = {
        {"  gsk_new \n", "", {"gsk_new", ""}},
        {"", "\tAIza_new ", {"", "AIza_new"}},
        {"", "", {"", ""}},
        {"gsk_a", "AIza_b", {"gsk_a", "AIza_b"}},
    };
    int closes = 0;
    for (const auto& c : cases) {
        saved.clear();
        view.typed[KeyKind::groq] = c.groq;
        view.typed[KeyKind::google] = c.google;
        form->save();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0], c.expected);
        EXPECT_EQ(view.closed, ++closes);
    }
}

TEST_F(SettingsFormTest, CancelClosesWithoutSaving) {
    view.typed[KeyKind::groq] = "gsk_unsaved";
    form->cancel();
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(saved.empty());
}

}  // namespace
}  // namespace quillory::test
