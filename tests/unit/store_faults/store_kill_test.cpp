// Every store written over and over by a child process that is killed with SIGKILL at a
// random moment: whatever the moment, the file afterwards holds either the content before
// the interrupted write or the content after it, parses, and is readable by its owner only.
//
// QUILLORY_STORE_KILL_RUNS sets how many times each store's writer is killed (20 by
// default; QUILLORY_STORE_KILL_MIN_WRITES, 0 by default, keeps killing until at least that
// many writes were started). Figures for each store go to standard output.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/stores/auth_store.h"
#include "core/stores/preferences_store.h"
#include "core/stores/snippet_store.h"
#include "core/stores/vocabulary_store.h"
#include "fakes/fake_credential_store.h"
#include "support/scratch_dir.h"

namespace quillory {
namespace {

using test::ScratchDir;

int env_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// Progress the writer shares with the test: the write it started last, and the one it
// finished last (-1: none yet).
struct Progress {
    std::atomic<long> started{-1};
    std::atomic<long> finished{-1};
};
static_assert(std::atomic<long>::is_always_lock_free);

class SharedProgress {
public:
    SharedProgress() {
        void* memory = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
        _progress = std::construct_at(static_cast<Progress*>(memory));
    }
    ~SharedProgress() { ::munmap(_progress, sizeof(Progress)); }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;
    Progress& operator*() const { return *_progress; }

private:
    Progress* _progress = nullptr;
};

// One store under test: `write(i)` makes the i-th write (i from 0 on); `written(text)`
// tells which write produced a file's content, or nothing when no write could have.
struct StoreUnderTest {
    std::string name;
    std::function<void(const std::filesystem::path& folder, long i)> write;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> file;
    std::function<std::optional<long>(const nlohmann::json& content)> written;
};

std::ostream& operator<<(std::ostream& os, const StoreUnderTest& store) { return os << store.name; }

std::string rules_for(long i) { return "rule number " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 300), 'x'); }

std::vector<StoreUnderTest> stores() {
    return {
        {"Preferences",
         [](const std::filesystem::path& folder, long i) { PreferencesStore(folder).set_style_rules(rules_for(i % 1000000)); },
         [](const std::filesystem::path& folder) { return PreferencesStore(folder).file(); },
         [](const nlohmann::json& content) -> std::optional<long> {
             const auto rules = content.find("style_rules");
             if (rules == content.end() || !rules->is_string()) return std::nullopt;
             const std::string text = rules->get<std::string>();
             if (!text.starts_with("rule number ")) return std::nullopt;
             const long i = std::atol(text.c_str() + std::string("rule number ").size());
             if (text != rules_for(i)) return std::nullopt;
             return i;
         }},
        {"Snippets",
         [](const std::filesystem::path& folder, long i) {
             SnippetStore store(folder / "snippets.json");
             if (i % 50 == 49) {
                 // Now and then the file shrinks again, so that it never grows without bound.
                 for (const auto& snippet : store.load_snippets()) store.delete_snippet(snippet.id);
             } else {
                 store.save_snippet("trigger " + std::to_string(i), "content of snippet " + std::to_string(i));
             }
         },
         [](const std::filesystem::path& folder) { return folder / "snippets.json"; },
         [](const nlohmann::json& content) -> std::optional<long> {
             // The last record names the write that added it; an empty list follows a clear.
             if (!content.is_array()) return std::nullopt;
             if (content.empty()) return -2;  // after a clear: checked by count below
             const auto& last = content.back();
             if (!last.is_object() || !last.contains("trigger_phrase")) return std::nullopt;
             if (!last["trigger_phrase"].is_string()) return std::nullopt;
             const std::string trigger = last["trigger_phrase"].get<std::string>();
             if (!trigger.starts_with("trigger ")) return std::nullopt;
             return std::atol(trigger.c_str() + std::string("trigger ").size());
         }},
        {"Vocabulary",
         [](const std::filesystem::path& folder, long i) {
             VocabularyStore store(folder / "vocabulary.json");
             if (i % 50 == 49) {
                 // Oldest first, so that the first entry names the last write until the list is empty.
                 const auto entries = store.load();
                 for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) store.remove_term(entry->term);
             } else {
                 store.save_entry(std::nullopt, {"term " + std::to_string(i), {"heard " + std::to_string(i)}});
             }
         },
         [](const std::filesystem::path& folder) { return folder / "vocabulary.json"; },
         [](const nlohmann::json& content) -> std::optional<long> {
             // The first entry names the write that added it; an empty list follows a clear.
             if (!content.is_array()) return std::nullopt;
             if (content.empty()) return -2;
             const auto& first = content.front();
             if (!first.is_object() || !first.contains("term") || !first["term"].is_string()) return std::nullopt;
             const std::string term = first["term"].get<std::string>();
             if (!term.starts_with("term ")) return std::nullopt;
             const long i = std::atol(term.c_str() + std::string("term ").size());
             if (first.value("heard", nlohmann::json::array()) != nlohmann::json::array({"heard " + std::to_string(i)})) {
                 return std::nullopt;
             }
             return i;
         }},
        {"Credentials",
         [](const std::filesystem::path& folder, long i) {
             // The credentials file is rewritten when an older version's key moves into the
             // secret store: put one there (atomically, as the test's own step) and let the
             // store move it.
             auto keyring = std::make_shared<test::FakeCredentialStore>();
             AuthStore store(folder, keyring);
             const nlohmann::json waiting = {{"groq_key", "gsk_" + std::to_string(i)}, {"kept", i}};
             const std::filesystem::path file = store.credentials_file();
             const std::filesystem::path staged = folder / "staged.json";
             std::filesystem::create_directories(folder);
             {
                 std::FILE* out = std::fopen(staged.c_str(), "w");
                 if (out == nullptr) std::_Exit(4);
                 const std::string text = waiting.dump();
                 std::fwrite(text.data(), 1, text.size(), out);
                 std::fclose(out);
             }
             ::chmod(staged.c_str(), 0600);
             std::filesystem::rename(staged, file);
             static_cast<void>(store.load_groq_key());  // rewrites the file without the key
         },
         [](const std::filesystem::path& folder) { return folder / "credentials.json"; },
         [](const nlohmann::json& content) -> std::optional<long> {
             if (!content.is_object() || !content.contains("kept") || !content["kept"].is_number_integer()) {
                 return std::nullopt;
             }
             return content["kept"].get<long>();
         }},
    };
}

class StoreKill : public ::testing::TestWithParam<StoreUnderTest> {};

TEST_P(StoreKill, EveryFileIsOldOrNewAndPrivateWhereverTheWriterDies) {
    const StoreUnderTest& store = GetParam();
    const int runs = env_number("QUILLORY_STORE_KILL_RUNS", 20);
    const long min_writes = env_number("QUILLORY_STORE_KILL_MIN_WRITES", 0);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delay_us(0, 100000);
    long writes_started = 0;
    int kills = 0;
    int files_checked = 0;
    int leftover_temporary_files = 0;

    const ScratchDir dir;
    const std::filesystem::path folder = dir / "Quillory";
    const std::filesystem::path file = store.file(folder);
    long next_write = 0;
    long on_disk = -1;  // the write whose content the file holds (-1: none yet)
    for (int run = 0; run < runs || writes_started < min_writes; ++run) {
        SharedProgress progress;
        (*progress).started = on_disk;
        (*progress).finished = on_disk;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (long i = next_write;; ++i) {
                (*progress).started = i;
                store.write(folder, i);
                (*progress).finished = i;
            }
        }
        // Let it write a while, then kill it wherever it is.
        const auto start = std::chrono::steady_clock::now();
        while ((*progress).started.load() < next_write && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own (status " << status << ")";
        ++kills;

        const long started = (*progress).started.load();
        const long finished = (*progress).finished.load();
        writes_started += started - next_write + 1;
        next_write = started + 1;

        if (!std::filesystem::exists(file)) {
            EXPECT_LT(finished, 0) << "the file vanished after write " << finished;
            continue;
        }
        ++files_checked;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << store.name << " after write " << started;
        std::string text;
        {
            std::FILE* in = std::fopen(file.c_str(), "r");
            ASSERT_NE(in, nullptr);
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
            std::fclose(in);
        }
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << store.name << ": the file does not parse after write " << started
                                            << ":\n" << text;
        const auto which = store.written(parsed);
        ASSERT_TRUE(which.has_value()) << store.name << ": content no write made:\n" << text;
        if (*which == -2) {
            // An emptied snippet list: made by a clearing write, the one finished or started.
            EXPECT_TRUE(finished % 50 == 49 || started % 50 == 49) << "empty list after write " << finished;
            on_disk = started % 50 == 49 ? started : finished;
        } else {
            EXPECT_TRUE(*which == finished || *which == started)
                << store.name << ": the file holds write " << *which << " but write " << finished << " had finished and "
                << started << " had started";
            on_disk = *which;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) ++leftover_temporary_files;
        }
    }
    std::cout << "[store kill] " << store.name << ": " << writes_started << " writes started, " << kills
              << " kills, " << files_checked << " files checked, " << leftover_temporary_files
              << " temporary files left by killed writers (never read as content)" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreKill, ::testing::ValuesIn(stores()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillory
