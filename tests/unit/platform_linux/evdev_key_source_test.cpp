// The opt-in keyboard-device reader, fed with recorded input_event records through FIFOs in a
// scratch folder that stands in for /dev/input (the kernel's devices do not exist here): a
// keyboard present at start, one that goes away while a key is held, one plugged in later.
#include "platform_linux/common/evdev_key_source.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using Type = KeyEvent::Type;
constexpr std::uint64_t FN = key_flags::SECONDARY_FN;
constexpr std::uint64_t SHIFT = key_flags::SHIFT | key_flags::LEFT_SHIFT_KEY;
// <linux/input.h> has macros named KEY_DOWN and KEY_UP: the masks are spelt by type here.
constexpr std::uint64_t ALL_TYPES =
    key_event_mask::of(Type::key_down) | key_event_mask::of(Type::key_up) | key_event_mask::of(Type::flags_changed);

struct Record {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};

std::string bytes_of(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        input_event event{};
        event.type = r.type;
        event.code = r.code;
        event.value = r.value;
        out.append(reinterpret_cast<const char*>(&event), sizeof(event));
    }
    return out;
}

Record key(std::uint16_t code, std::int32_t value) { return {EV_KEY, code, value}; }
constexpr Record SYN{EV_SYN, SYN_REPORT, 0};

// A delivered key event, comparable.
struct Seen {
    Type type;
    std::int64_t keycode;
    std::uint64_t flags;
    bool operator==(const Seen&) const = default;
};
Seen seen(const KeyEvent& e) { return Seen{e.type, e.keycode, e.flags}; }

void PrintTo(const Seen& e, std::ostream* os) {
    *os << "{" << static_cast<int>(e.type) << ", " << e.keycode << ", 0x" << std::hex << e.flags << std::dec << "}";
}

TEST(EvdevKeyTranslator, TurnsKeyRecordsIntoQuartzEvents) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, Record>> records;  // device, record
        std::vector<Seen> expected;
    };
    const std::vector<Case> cases = {
        {"Menu down and up, its repeats ignored",
         {{0, key(KEY_COMPOSE, 1)}, {0, key(KEY_COMPOSE, 2)}, {0, key(KEY_COMPOSE, 2)}, {0, key(KEY_COMPOSE, 0)}},
         {{Type::flags_changed, 63, FN}, {Type::flags_changed, 63, 0}}},
        {"Shift then Menu carries both bits",
         {{0, key(KEY_LEFTSHIFT, 1)}, {0, key(KEY_COMPOSE, 1)}},
         {{Type::flags_changed, 56, SHIFT}, {Type::flags_changed, 63, SHIFT | FN}}},
        {"a modifier held on one keyboard counts with a key of another",
         {{0, key(KEY_RIGHTALT, 1)}, {1, key(KEY_F5, 1)}, {1, key(KEY_F5, 2)}, {1, key(KEY_F5, 0)}},
         {{Type::flags_changed, 61, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY},
          {Type::key_down, 96, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY},
          {Type::key_down, 96, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY},
          {Type::key_up, 96, key_flags::OPTION | key_flags::RIGHT_OPTION_KEY}}},
        {"letters and releases never pressed give nothing",
         {{0, key(KEY_A, 1)}, {0, key(KEY_A, 0)}, {0, key(KEY_RIGHTCTRL, 0)}},
         {}},
    };
    for (const Case& c : cases) {
        EvdevKeyTranslator translator;
        std::vector<Seen> got;
        for (const auto& [device, record] : c.records) {
            if (auto event = translator.translate(device, record.code, record.value)) got.push_back(seen(*event));
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(EvdevKeyTranslator, ADeviceThatGoesAwayLetsGoOfWhatItHeld) {
    EvdevKeyTranslator translator;
    ASSERT_TRUE(translator.translate(0, KEY_LEFTSHIFT, 1));
    ASSERT_TRUE(translator.translate(1, KEY_COMPOSE, 1));
    const auto released = translator.forget_device(1);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(seen(released[0]), (Seen{Type::flags_changed, 63, SHIFT}));
    EXPECT_EQ(translator.flags(), SHIFT);
    EXPECT_TRUE(translator.forget_device(7).empty());
}

// A FIFO standing in for a keyboard device; the test holds its writing end.
class FakeDevice {
public:
    FakeDevice(const std::filesystem::path& path) : _path(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Reading and writing: opening does not wait for a reader.
        _fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~FakeDevice() { unplug(); }
    void write(const std::string& bytes) const { ASSERT_EQ(::write(_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // The last writer goes: the reader sees the end of the file, as of a device that is gone.
    void unplug() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

private:
    std::filesystem::path _path;
    int _fd = -1;
};

class EvdevKeySourceRun : public ::testing::Test {
protected:
    void start(std::uint64_t mask = ALL_TYPES) {
        source = std::make_unique<EvdevKeySource>(devices.path(), mask);
        ASSERT_TRUE(source->open());
        thread = std::thread([this] {
            source->run(
                [this](const KeyEvent& event) {
                    std::lock_guard lock(mutex);
                    events.push_back(seen(event));
                    changed.notify_all();
                },
                [this] { return !stopping.load(); });
        });
    }
    std::vector<Seen> wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return events.size() >= count; });
        return events;
    }
    void TearDown() override {
        stopping = true;
        if (thread.joinable()) thread.join();
    }

    test::ScratchDir devices;
    std::unique_ptr<EvdevKeySource> source;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> events;
};

TEST_F(EvdevKeySourceRun, ReadsEveryKeyboardSurvivesOneThatGoesAwayAndPicksUpOnePluggedInLater) {
    FakeDevice first(devices / "event0");
    ASSERT_EQ(::mkfifo((devices / "mouse0").c_str(), 0600), 0);  // not an event device: left alone
    start();
    // A record split over two writes still counts once whole.
    const std::string down = bytes_of({key(KEY_COMPOSE, 1), SYN});
    first.write(down.substr(0, 10));
    std::this_thread::sleep_for(50ms);
    first.write(down.substr(10));
    EXPECT_EQ(wait_for(1), (std::vector<Seen>{{Type::flags_changed, 63, FN}}));

    // Unplugged while Menu is held: the key goes up, so a recording does not run on.
    first.unplug();
    EXPECT_EQ(wait_for(2).at(1), (Seen{Type::flags_changed, 63, 0}));

    // Plugged in later: Shift held there with Menu.
    FakeDevice later(devices / "event7");  // what it is sent waits in it until the watch opens it
    later.write(bytes_of({key(KEY_LEFTSHIFT, 1), SYN, key(KEY_COMPOSE, 1), SYN, key(KEY_COMPOSE, 0), SYN}));
    const auto got = wait_for(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], (Seen{Type::flags_changed, 56, SHIFT}));
    EXPECT_EQ(got[3], (Seen{Type::flags_changed, 63, SHIFT | FN}));
    EXPECT_EQ(got[4], (Seen{Type::flags_changed, 63, SHIFT}));
    stopping = true;
    thread.join();
    EXPECT_EQ(source->devices(), std::vector<std::string>{"event7"});
}

TEST_F(EvdevKeySourceRun, ANodeRemovedIsClosedAndOnlyTheAskedTypesAreDelivered) {
    FakeDevice keyboard(devices / "event3");
    start(key_event_mask::of(Type::key_down));  // a toggle key's listener
    keyboard.write(bytes_of({key(KEY_COMPOSE, 1), key(KEY_F12, 1), key(KEY_F12, 0), key(KEY_COMPOSE, 0)}));
    EXPECT_EQ(wait_for(1), (std::vector<Seen>{{Type::key_down, 111, FN}}));
    std::filesystem::remove(devices / "event3");
    std::this_thread::sleep_for(300ms);
    stopping = true;
    thread.join();
    EXPECT_TRUE(source->devices().empty());
    EXPECT_EQ(events.size(), 1u);
}

TEST(EvdevKeySource, AMissingFolderDeliversNothingAndDoesNotFail) {
    EvdevKeySource source("/nonexistent/input", ALL_TYPES);
    EXPECT_TRUE(source.open());
    int slices = 0;
    EXPECT_TRUE(source.run([](const KeyEvent&) { ADD_FAILURE() << "no event expected"; }, [&] { return slices++ < 1; }));
    EXPECT_FALSE(keyboard_devices_readable("/nonexistent/input"));
}

}  // namespace
}  // namespace quillory
