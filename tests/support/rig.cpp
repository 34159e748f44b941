/*
 * Tells from environment variables which pieces of the integration test rig are present and where
 * its state files are.
 */
#include "support/rig.h"

#include <cstdlib>
#include <filesystem>

namespace quillory::test {
namespace {

std::string env(const char* name) {
    // An unset variable counts as empty; a null pointer must not reach std::string.
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool running_in_ci() { return env("CI") == "true"; }

std::string rig_state_file(const std::string& name) {
    const auto state = env("QUILLORY_RIG_STATE");
    return state.empty() ? std::string{} : (std::filesystem::path(state) / name).string();
}

bool rig_has(const std::string& piece) {
    // Checked first, so a developer's own desktop with DISPLAY set does not pass for the rig.
    if (env("QUILLORY_RIG") != "1") return false;
    if (piece == "display") return !env("DISPLAY").empty();
    if (piece == "bus" || piece == "keyring" || piece == "notifications")
        return !env("DBUS_SESSION_BUS_ADDRESS").empty();
    if (piece == "audio") return std::filesystem::exists(env("XDG_RUNTIME_DIR") + "/pulse/native");
    if (piece == "wayland") return env("QUILLORY_WAYLAND_RIG") == "1" && !env("WAYLAND_DISPLAY").empty();
    return false;
}

}  // namespace quillory::test
