#include "platform_macos/main_app_login_item.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

#include <stdexcept>
#include <string>

namespace quillory {
namespace {

std::string describe(NSError* error) {
    if (error == nil) return "no reason given";
    const char* text = error.localizedDescription.UTF8String;
    return (text != nullptr ? std::string(text) : std::string("no reason given")) + " (" +
           std::to_string(static_cast<long>(error.code)) + ")";
}

}  // namespace

LoginItemService::Status MainAppLoginItem::status() {
    @autoreleasepool {
        switch (SMAppService.mainAppService.status) {
            case SMAppServiceStatusNotRegistered: return Status::not_registered;
            case SMAppServiceStatusEnabled: return Status::enabled;
            case SMAppServiceStatusRequiresApproval: return Status::requires_approval;
            case SMAppServiceStatusNotFound: return Status::not_found;
        }
        return Status::not_found;
    }
}

void MainAppLoginItem::register_item() {
    std::string failure;
    @autoreleasepool {
        NSError* error = nil;
        if (![SMAppService.mainAppService registerAndReturnError:&error]) failure = describe(error);
    }
    // Thrown outside the pool, which an exception would otherwise leave undrained.
    if (!failure.empty()) throw std::runtime_error("macOS did not add Quillory to the login items: " + failure);
}

void MainAppLoginItem::unregister_item() {
    std::string failure;
    @autoreleasepool {
        NSError* error = nil;
        if (![SMAppService.mainAppService unregisterAndReturnError:&error]) failure = describe(error);
    }
    if (!failure.empty()) throw std::runtime_error("macOS did not remove Quillory from the login items: " + failure);
}

void MainAppLoginItem::open_login_items_settings() {
    @autoreleasepool {
        [SMAppService openSystemSettingsLoginItems];
    }
}

}  // namespace quillory
