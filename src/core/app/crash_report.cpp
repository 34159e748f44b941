#include "core/app/crash_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quillory {
namespace {

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

std::string crash_dialog_text(const std::string& error, const std::optional<std::filesystem::path>& log_file) {
    std::string text = "Quillory failed to start:\n\n" + error;
    if (log_file) text += "\n\nFull log: " + log_file->string();
    return text;
}

FailureReport describe_current_exception() {
    FailureReport report;
    const std::type_info* type = abi::__cxa_current_exception_type();
    report.type = type ? demangled(type->name()) : "unknown";
    try {
        throw;
    } catch (const std::exception& e) {
        report.description = e.what();
    } catch (...) {
        report.description = "unknown error";
    }
    return report;
}

}  // namespace quillory
