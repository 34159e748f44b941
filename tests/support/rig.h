#pragma once

#include <string>

namespace quillory::test {

// Integration tests call this before using a piece of the rig (tests/rig/rig.sh):
// "display", "bus", "audio", "keyring", "notifications", and "wayland" (the Wayland rig,
// tests/rig/wayland_rig.sh: Sway and the portal). When the piece is missing the
// test is skipped on a developer machine and fails under CI=true, never skipping silently.
// Returns true when the piece is there.
bool rig_has(const std::string& piece);

// Path of a file in the rig's state folder (e.g. "notifications.log"); empty outside the rig.
std::string rig_state_file(const std::string& name);

}  // namespace quillory::test

// Use at the top of a test body: QUILLORY_REQUIRE_RIG("display");
#define QUILLORY_REQUIRE_RIG(piece)                                                        \
    do {                                                                                   \
        if (!::quillory::test::rig_has(piece)) {                                           \
            if (::quillory::test::running_in_ci()) {                                       \
                FAIL() << "rig piece '" << (piece) << "' missing (run under tests/rig/rig.sh)"; \
            }                                                                              \
            GTEST_SKIP() << "rig piece '" << (piece) << "' missing; run under tests/rig/rig.sh"; \
        }                                                                                  \
    } while (false)

namespace quillory::test {
bool running_in_ci();
}
