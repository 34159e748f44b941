#include "core/lifecycle/autostart_entry.h"

#include "core/lifecycle/login_file.h"

namespace quillory {
namespace {

// The program as one quoted Exec argument. Inside the quotes ", `, $ and \ take a
// backslash and % doubles; then the string-value escapes apply, so a literal backslash
// ends up as four.
std::string exec_argument(const std::string& program) {
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';

    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

}  // namespace

AutostartEntry::AutostartEntry(const std::filesystem::path& autostart_dir, const std::string& app_id,
                               const std::filesystem::path& executable)
    : ENTRY_PATH(autostart_dir / (app_id + ".desktop")), ENTRY_CONTENT(entry_content(executable)) {}

std::string AutostartEntry::entry_content(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Quillory\n"
           "Comment=Hold-to-talk dictation\n"
           "Exec=" + exec_argument(executable.string()) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntry::is_launch_at_login_enabled() const { return login_file::is_present(ENTRY_PATH); }

void AutostartEntry::set_launch_at_login(bool enabled) {
    if (enabled) {
        login_file::write(ENTRY_PATH, ENTRY_CONTENT);
    } else {
        login_file::remove(ENTRY_PATH);
    }
}

}  // namespace quillory
