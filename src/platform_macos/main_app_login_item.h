#pragma once

#include "core/lifecycle/login_item.h"

namespace quillory {

// The running application bundle as a login item, through SMAppService's main-app service
// (macOS 13 and later): listed under the application's name in System Settings › General ›
// Login Items. Needs the application bundle.
class MainAppLoginItem final : public LoginItemService {
public:
    Status status() override;
    void register_item() override;
    void unregister_item() override;
    void open_login_items_settings() override;
};

}  // namespace quillory
