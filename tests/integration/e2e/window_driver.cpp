#include "window_driver.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/audio_samples.h"
#include "support/program_run.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> find_window(const std::string& title) {
    int status = 0;
    // The name is a regular expression: anchor it and escape what the titles here may hold.
    std::string pattern = "^";
    for (const char c : title) {
        if (std::string_view(".[]()*+?^$|\\{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    const std::string output = run_command("xdotool search --onlyvisible --name " + shell_quote(pattern), status);
    if (status != 0 || output.empty()) return std::nullopt;
    return output.substr(0, output.find('\n'));
}

bool focus(const std::string& window) {
    return run_command("xdotool windowraise " + window + " windowfocus --sync " + window) == 0;
}

}  // namespace

std::optional<std::string> wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto found = find_window(title)) return found;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

bool window_shown(const std::string& title) { return find_window(title).has_value(); }

bool press_key_in(const std::string& window, int keycode) {
    return focus(window) && run_command("xdotool key " + std::to_string(keycode)) == 0;
}

bool type_into(const std::string& window, const std::string& text) {
    return focus(window) && run_command("xdotool type --delay 20 " + shell_quote(text)) == 0;
}

bool click_in(const std::string& window, int x, int y) {
    return run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                       " click 1") == 0;
}

void screenshot(const std::string& name) {
    const char* folder = std::getenv("QUILLORY_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    run_command("import -window root " + shell_quote((std::filesystem::path(folder) / name).string()));
}

}  // namespace quillory::test
