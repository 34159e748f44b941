#include "support/stand_in_package_tools.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quillory::test {
namespace {

namespace fs = std::filesystem;

void write_executable(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, fs::perms::owner_all);
}

std::string pkgutil_report(const std::string& first_certificate) {
    return "Package \"Quillory.pkg\":\n"
           "   Status: signed by a developer certificate issued by Apple for distribution\n"
           "   Certificate Chain:\n"
           "    1. " + first_certificate + "\n"
           "       ------------------------------------------------------------------------\n"
           "    2. Developer ID Certification Authority\n";
}

}  // namespace

StandInPackageTools::StandInPackageTools() {
    fs::create_directories(_dir / "signed");
    write_executable(_dir / "pkgutil",
                     "#!/bin/sh\n"
                     "for f in '" + (_dir / "signed").string() + "'/*.pkg; do\n"
                     "  if cmp -s \"$2\" \"$f\"; then\n"
                     "    if [ \"$1\" = --expand ]; then\n"
                     "      [ -e \"$3\" ] && exit 1\n"
                     "      mkdir \"$3\" && cp \"${f%.pkg}.info\" \"$3/PackageInfo\"; exit $?\n"
                     "    fi\n"
                     "    cat \"${f%.pkg}.out\"; exit 0\n"
                     "  fi\n"
                     "done\n"
                     "echo 'Package \"Quillory.pkg\":'\n"
                     "echo '   Status: no signature'\n"
                     "exit 1\n");
    write_executable(_dir / "open", "#!/bin/sh\necho \"$1\" >> '" + (_dir / "opened.log").string() + "'\n");
}

void StandInPackageTools::sign(const std::string& name, const std::string& bytes, const std::string& certificate,
                               const std::string& version, const std::string& package_info) {
    std::ofstream(_dir / "signed" / (name + ".pkg"), std::ios::binary) << bytes;
    std::ofstream(_dir / "signed" / (name + ".out"), std::ios::binary) << pkgutil_report(certificate);
    std::ofstream(_dir / "signed" / (name + ".info"), std::ios::binary)
        << (package_info.empty() ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<pkg-info format-version=\"2\" identifier=\"app.quillory.Quillory.pkg\" version=\"" +
                                       version + "\" install-location=\"/Applications\" auth=\"root\">\n"
                                   "</pkg-info>\n"
                                 : package_info);
}

std::vector<std::string> StandInPackageTools::opened(bool wait) const {
    // The shell creates the log before it writes the line, so wait for a whole line rather
    // than for the file.
    const fs::path log = _dir / "opened.log";
    const auto read_lines = [&log] {
        std::vector<std::string> lines;
        std::ifstream in(log, std::ios::binary);
        std::ostringstream read;
        if (in) read << in.rdbuf();
        const std::string text = read.str();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto lines = read_lines();
    while (wait && lines.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = read_lines();
    }
    return lines;
}

}  // namespace quillory::test
