#include "core/services/curl_connection_cache.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <utility>

#include "core/services/curl_library.h"
#include "core/services/http_client.h"

namespace quillory {
namespace {

const CurlLibrary& curl() { return curl_library(); }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// One libcurl share handle with a lock for each kind of data it shares.
class CurlConnectionCache::Share {
public:
    Share() : _handle(curl().share_init()) {
        if (_handle == nullptr) throw TransportError("Could not create the HTTP connection cache");
        curl().share_setopt(_handle, CURLSHOPT_LOCKFUNC, &Share::lock);
        curl().share_setopt(_handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl().share_setopt(_handle, CURLSHOPT_USERDATA, this);
        curl().share_setopt(_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl().share_setopt(_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl().share_setopt(_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Share() { curl().share_cleanup(_handle); }  // closes the idle connections
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    CURLSH* get() const { return _handle; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Share*>(user)->_locks.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Share*>(user)->_locks.at(static_cast<std::size_t>(data)).unlock();
    }

    CURLSH* _handle;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> _locks;
};

CurlConnectionCache::CurlConnectionCache(NetworkIdentity network_identity)
    : _network_identity(std::move(network_identity)) {}

CurlConnectionCache::~CurlConnectionCache() = default;

std::shared_ptr<CurlConnectionCache::Share> CurlConnectionCache::attach(CURL* handle, const std::string& origin) {
    std::lock_guard lock(_mutex);
    std::string network = _network_identity ? _network_identity() : std::string();
    if (!_share || network != _network) {
        _share = std::make_shared<Share>();
        _network = std::move(network);
        _keep_alive.clear();
    }
    curl().easy_setopt(handle, CURLOPT_SHARE, _share->get());
    if (const auto limit = _keep_alive.find(origin); limit != _keep_alive.end()) {
        // A second early, so the request is never on its way when the server hangs up.
        curl().easy_setopt(handle, CURLOPT_MAXAGE_CONN, std::max(0L, static_cast<long>(limit->second.count()) - 1));
    }
    return _share;
}

void CurlConnectionCache::note_keep_alive(const std::string& origin, std::chrono::seconds timeout) {
    std::lock_guard lock(_mutex);
    _keep_alive[origin] = timeout;
}

std::string local_network_identity() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::set<std::string> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        const void* address = nullptr;
        if (family == AF_INET) address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (family == AF_INET6) address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        if (address == nullptr || ::inet_ntop(family, address, text, sizeof text) == nullptr) continue;
        addresses.insert(std::string(entry->ifa_name) + "=" + text);
    }
    ::freeifaddrs(list);
    std::string identity;
    for (const auto& address : addresses) identity += address + ";";
    return identity;
}

std::optional<std::chrono::seconds> keep_alive_timeout(const std::string& header_line) {
    const std::string line = lower(header_line);
    constexpr std::string_view NAME = "keep-alive:";
    if (!line.starts_with(NAME)) return std::nullopt;
    const auto at = line.find("timeout=", NAME.size());
    if (at == std::string::npos) return std::nullopt;
    const char* first = line.data() + at + 8;
    const char* last = line.data() + line.size();
    long seconds = 0;
    const auto [end, error] = std::from_chars(first, last, seconds);
    if (error != std::errc() || end == first || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

}  // namespace quillory
