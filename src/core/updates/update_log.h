#pragma once

#include <functional>
#include <string>
#include <utility>

namespace quillory {

enum class LogLevel { information, warning };

// The updater's levelled logger. The standard one writes to standard error
// ("[Updater] WARNING: <text>") and drops information lines unless asked to show them.
class UpdateLog {
public:
    using Sink = std::function<void(LogLevel level, const std::string& text)>;

    static UpdateLog standard(bool show_information = false);
    explicit UpdateLog(Sink sink) : _sink(std::move(sink)) {}

    void information(const std::string& text) const { _sink(LogLevel::information, text); }
    void warning(const std::string& text) const { _sink(LogLevel::warning, text); }

private:
    Sink _sink;
};

}  // namespace quillory
