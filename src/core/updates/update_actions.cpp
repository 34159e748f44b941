#include "core/updates/update_actions.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/updates/https_address.h"

namespace quillory {
namespace {

constexpr const char* APP_NAME = "Quillory";

std::string available_message(const std::string& version) {
    return "Quillory v" + version + " is available. The app will download the update, install it, and restart.";
}

}  // namespace

UpdateActions::UpdateActions(UpdateParts parts) : _parts(std::move(parts)) {}

void UpdateActions::check_in_background() const {
    try {
        std::thread([updater = _parts.updater, events = _parts.events] {
            if (const auto release = updater->check_for_update()) {
                events->post(ControllerEvent::update_available_event(release->version, release->url));
            }
        }).detach();
    } catch (const std::system_error& failure) {
        _parts.updater->log().warning(std::string("Update check failed: could not start a thread: ") + failure.what());
    }
}

void UpdateActions::on_update_clicked(const std::optional<std::string>& version,
                                      const std::optional<std::string>& url) const {
    if (!version || !url) {
        check_in_background();
        _parts.notifier->notify({APP_NAME, "Checking for Updates", "Looking for a new version..."});
        return;
    }
    if (!_parts.updater->installs_packages()) {
        // The address was checked when the release was found; checked again before the
        // desktop's opener sees it.
        if (is_safe_https_address(*url)) _parts.open_url(*url);
        return;
    }
    const bool update_now = _parts.dialog->confirm({"Update Available", available_message(*version), "Update Now", "Later"});
    if (!update_now) return;
    _parts.events->post(ControllerEvent::of(ControllerEvent::Kind::update_started));
    try {
        std::thread([updater = _parts.updater, events = _parts.events, address = *url] {
            run_update(*updater, *events, address);
        }).detach();
    } catch (const std::system_error& failure) {
        _parts.events->post(ControllerEvent::update_failed_event(std::string("Could not start the download: ") + failure.what()));
    }
}

void UpdateActions::run_update(const Updater& updater, EventQueue& events, const std::string& url) {
    try {
        updater.apply_update(url);
        events.post(ControllerEvent::of(ControllerEvent::Kind::quit_for_update));
    } catch (const std::exception& failure) {
        events.post(ControllerEvent::update_failed_event(failure.what()));
    } catch (...) {
        events.post(ControllerEvent::update_failed_event("The update failed for an unknown reason."));
    }
}

}  // namespace quillory
