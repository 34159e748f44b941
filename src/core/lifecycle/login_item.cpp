#include "core/lifecycle/login_item.h"

#include <utility>

namespace quillory {

LoginItemLaunchAtLogin::LoginItemLaunchAtLogin(std::shared_ptr<LoginItemService> service, LaunchAgent legacy_agent)
    : _service(std::move(service)), _legacy_agent(std::move(legacy_agent)) {}

bool LoginItemLaunchAtLogin::_registered() const {
    const LoginItemService::Status status = _service->status();
    return status == LoginItemService::Status::enabled || status == LoginItemService::Status::requires_approval;
}

bool LoginItemLaunchAtLogin::is_launch_at_login_enabled() const {
    return _registered() || _legacy_agent.is_launch_at_login_enabled();
}

void LoginItemLaunchAtLogin::set_launch_at_login(bool enabled) {
    if (enabled) {
        if (!_registered()) _service->register_item();
        _legacy_agent.set_launch_at_login(false);
        if (_service->status() == LoginItemService::Status::requires_approval) _service->open_login_items_settings();
    } else {
        if (_registered()) _service->unregister_item();
        _legacy_agent.set_launch_at_login(false);
    }
}

}  // namespace quillory
