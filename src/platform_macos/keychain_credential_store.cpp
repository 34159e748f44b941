#include "platform_macos/keychain_credential_store.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillory {
namespace {

// Owns one Core Foundation reference (the "Create"/"Copy" rule) and releases it.
struct CfRelease {
    void operator()(const void* object) const {
        if (object != nullptr) CFRelease(object);
    }
};
template <typename Ref>
using CfOwned = std::unique_ptr<std::remove_pointer_t<Ref>, CfRelease>;

CfOwned<CFStringRef> make_string(const std::string& text) {
    return CfOwned<CFStringRef>(CFStringCreateWithBytes(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

CfOwned<CFDataRef> make_data(const std::string& bytes) {
    return CfOwned<CFDataRef>(CFDataCreate(kCFAllocatorDefault,
                                           reinterpret_cast<const UInt8*>(bytes.data()),
                                           static_cast<CFIndex>(bytes.size())));
}

std::string to_std_string(CFStringRef text) {
    if (text == nullptr) return {};
    const CFIndex length = CFStringGetLength(text);
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(capacity), '\0');
    if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8)) return {};
    return std::string(buffer.data());
}

std::string describe(OSStatus status) {
    const CfOwned<CFStringRef> message(SecCopyErrorMessageString(status, nullptr));
    std::string text = to_std_string(message.get());
    if (text.empty()) text = "Keychain error";
    return text + " (OSStatus " + std::to_string(status) + ")";
}

// The query that names one item: generic password, our service, the account.
CfOwned<CFMutableDictionaryRef> item_query(const std::string& service, const std::string& account) {
    CfOwned<CFMutableDictionaryRef> query(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    const auto service_ref = make_string(service);
    const auto account_ref = make_string(account);
    CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
    CFDictionarySetValue(query.get(), kSecAttrService, service_ref.get());
    CFDictionarySetValue(query.get(), kSecAttrAccount, account_ref.get());
    return query;  // the dictionary retains what it holds
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service) : _service(std::move(service)) {}

CredentialRead KeychainCredentialStore::get(const std::string& account) {
    const auto query = item_query(_service, account);
    CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
    CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);

    CFTypeRef raw_result = nullptr;
    const OSStatus status = SecItemCopyMatching(query.get(), &raw_result);
    const CfOwned<CFTypeRef> result(raw_result);
    if (status == errSecItemNotFound) return {};
    if (status != errSecSuccess) return {std::nullopt, describe(status)};
    if (result == nullptr || CFGetTypeID(result.get()) != CFDataGetTypeID()) {
        return {std::nullopt, "the Keychain returned an item without data"};
    }
    const auto data = static_cast<CFDataRef>(result.get());
    const auto* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
    return {std::string(bytes, static_cast<std::size_t>(CFDataGetLength(data))), ""};
}

CredentialOutcome KeychainCredentialStore::set(const std::string& account, const std::string& secret) {
    const auto query = item_query(_service, account);
    const auto secret_data = make_data(secret);

    // Update in place when the item exists, so its access settings stay as the user made them.
    CfOwned<CFMutableDictionaryRef> changes(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(changes.get(), kSecValueData, secret_data.get());
    OSStatus status = SecItemUpdate(query.get(), changes.get());
    if (status == errSecItemNotFound) {
        CFDictionarySetValue(query.get(), kSecValueData, secret_data.get());
        status = SecItemAdd(query.get(), nullptr);
    }
    if (status != errSecSuccess) return {describe(status)};
    return {};
}

CredentialOutcome KeychainCredentialStore::remove(const std::string& account) {
    const auto query = item_query(_service, account);
    const OSStatus status = SecItemDelete(query.get());
    if (status != errSecSuccess && status != errSecItemNotFound) return {describe(status)};
    return {};
}

}  // namespace quillory
