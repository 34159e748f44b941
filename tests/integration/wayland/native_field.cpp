/*
 * Starts the GTK helper script as a Python process and learns about the field solely from what it
 * prints. Lines starting with "text " carry the content as a JSON string, and lines starting with
 * "key " carry key presses. Nothing is cached: each query scans the captured output again from the
 * beginning.
 */
#include "native_field.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillory::test {
namespace {

std::filesystem::path helper_script() { return std::filesystem::path(QUILLORY_WAYLAND_HELPER_DIR) / "gtk_field.py"; }

std::vector<std::string> lines_starting(const std::string& output, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        // rfind with position 0 matches only at the start of the line, so "key v ctrl" with prefix
        // "key " yields "v ctrl".
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

}  // namespace

NativeField::NativeField(const std::string& app_id, const std::string& text, int select_from, int select_to) {
    std::vector<std::string> args{helper_script().string(), app_id, text};
    if (select_from != select_to) {
        args.push_back(std::to_string(select_from));
        args.push_back(std::to_string(select_to));
    }
    _process = std::make_unique<ProgramRun>("/usr/bin/python3", args,
                                            std::map<std::string, std::optional<std::string>>{
                                                {"GDK_BACKEND", "wayland"}, {"DISPLAY", std::nullopt}});
    if (!_process->wait_for_stdout("ready\n", std::chrono::seconds(20))) {
        // Throwing here still destroys `_process`, as it is an already constructed member.
        throw std::runtime_error("the GTK field did not get the focus: " + _process->stdout_text() +
                                 _process->stderr_text());
    }
}

std::string NativeField::text() const {
    const auto texts = lines_starting(_process->stdout_text(), "text ");
    if (texts.empty()) return {};
    // With exceptions off, a line that does not parse gives a discarded value, which is no string
    // and so reads as "".
    const nlohmann::json parsed = nlohmann::json::parse(texts.back(), nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : std::string{};
}

std::string NativeField::wait_for_text(const std::string& expected, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reads once more, so text that arrived during the last sleep still counts.
    return text();
}

std::vector<std::string> NativeField::keys() const { return lines_starting(_process->stdout_text(), "key "); }

}  // namespace quillory::test
