#include "core/app/accessibility_check.h"

#include <chrono>
#include <exception>
#include <iostream>

namespace quillory {
namespace {

constexpr int POLL_COUNT = 10;
constexpr auto POLL_INTERVAL = std::chrono::seconds(1);

}  // namespace

bool _check_accessibility(SystemServices& system, Clock& clock, const KeyWording& wording) {
    try {
        if (system.is_accessibility_trusted()) {
            std::cout << "[Permissions] Accessibility granted" << std::endl;
            return true;
        }
        system.prompt_accessibility();
        std::cout << wording.permission_prompted << std::endl;
        for (int poll = 0; poll < POLL_COUNT; ++poll) {
            clock.sleep_for(POLL_INTERVAL);
            if (system.is_accessibility_trusted()) {
                std::cout << "[Permissions] Accessibility granted during polling" << std::endl;
                return true;
            }
        }
        std::cout << "[Permissions] Accessibility not granted -- hotkey will be unavailable" << std::endl;
        return false;
    } catch (const std::exception& e) {
        std::cout << "[Permissions] Could not check accessibility: " << e.what() << std::endl;
        return false;
    }
}

}  // namespace quillory
