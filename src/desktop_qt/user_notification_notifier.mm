// Notifications on macOS through the User Notifications service: banners under the
// application's own name and icon, with the title, subtitle and message as written.
#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "desktop_qt/closable_notifier.h"
#include "desktop_qt/tray_notifier.h"

// Banners show even while Quillory is the active application (its settings window in front),
// where the service would otherwise keep them quiet.
@interface QuilloryBannerPresenter : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation QuilloryBannerPresenter
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler {
    static_cast<void>(center);
    static_cast<void>(notification);
    completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList);
}
@end

namespace quillory {
namespace {

NSString* to_ns(const std::string& text) {
    NSString* converted = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    return converted != nil ? converted : @"";
}

// The service needs the application bundle to know whose notifications these are; without
// one, asking for it raises an Objective-C exception.
bool runs_from_application_bundle() {
    @autoreleasepool {
        NSBundle* bundle = NSBundle.mainBundle;
        return bundle.bundleIdentifier != nil && [bundle.bundlePath hasSuffix:@".app"];
    }
}

class UserNotificationNotifier final : public ClosableNotifier {
public:
    // Asks for permission once per start; macOS asks the user the first time only and
    // remembers the answer.
    UserNotificationNotifier() : _presenter([[QuilloryBannerPresenter alloc] init]) {
        @autoreleasepool {
            UNUserNotificationCenter* center = UNUserNotificationCenter.currentNotificationCenter;
            center.delegate = _presenter;  // held weakly by the center, strongly here
            [center requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                                  completionHandler:^(BOOL granted, NSError* error) {
                                    if (granted) return;
                                    std::string line = "[Notifications] macOS does not allow Quillory's notifications";
                                    if (error != nil) line += std::string(": ") + error.localizedDescription.UTF8String;
                                    std::cout << line << std::endl;
                                  }];
        }
    }

    // Any thread: the service takes requests from any thread.
    void notify(const Notification& notification) override {
        std::lock_guard lock(_mutex);
        if (_closed) return;
        @autoreleasepool {
            UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
            content.title = to_ns(notification.title);
            content.subtitle = to_ns(notification.subtitle);
            content.body = to_ns(notification.message);
            UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:NSUUID.UUID.UUIDString
                                                                                  content:content
                                                                                  trigger:nil];
            [UNUserNotificationCenter.currentNotificationCenter addNotificationRequest:request
                                                                 withCompletionHandler:nil];
        }
    }

    void close() override {
        std::lock_guard lock(_mutex);
        _closed = true;
    }

private:
    std::mutex _mutex;
    bool _closed = false;
    QuilloryBannerPresenter* _presenter;
};

}  // namespace

std::shared_ptr<ClosableNotifier> make_platform_notifier(QSystemTrayIcon* tray) {
    if (!runs_from_application_bundle()) return make_tray_notifier(tray);
    return std::make_shared<UserNotificationNotifier>();
}

}  // namespace quillory
