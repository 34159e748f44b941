#include "core/lifecycle/launch_agent.h"

#include "core/lifecycle/login_file.h"

namespace quillory {
namespace {

std::string xml_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

LaunchAgent::LaunchAgent(const std::filesystem::path& home, const std::string& label)
    : PLIST_PATH(home / "Library" / "LaunchAgents" / (label + ".plist")),
      PLIST_CONTENT(plist_content(label)) {}

std::string LaunchAgent::plist_content(const std::string& label) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\"\n"
           "  \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "    <key>Label</key>\n"
           "    <string>" + xml_escaped(label) + "</string>\n"
           "    <key>ProgramArguments</key>\n"
           "    <array>\n"
           "        <string>open</string>\n"
           "        <string>-a</string>\n"
           "        <string>Quillory</string>\n"
           "    </array>\n"
           "    <key>RunAtLoad</key>\n"
           "    <true/>\n"
           "</dict>\n"
           "</plist>\n";
}

bool LaunchAgent::is_launch_at_login_enabled() const { return login_file::is_present(PLIST_PATH); }

void LaunchAgent::set_launch_at_login(bool enabled) {
    if (enabled) {
        login_file::write(PLIST_PATH, PLIST_CONTENT);
    } else {
        login_file::remove(PLIST_PATH);
    }
}

}  // namespace quillory
