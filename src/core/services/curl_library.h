#pragma once

#include <curl/curl.h>

#include <string>

namespace quillory {

// libcurl, loaded by the first request instead of with the executable: with its TLS,
// Kerberos, LDAP and SSH libraries it is a quarter of what the dynamic loader does before the
// app's first line, and nothing at start-up needs it (only a developer's Groq address override
// is checked with it then). Every function the HTTP client and that check call.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_mime_init) mime_init = nullptr;
    decltype(&::curl_mime_free) mime_free = nullptr;
    decltype(&::curl_mime_addpart) mime_addpart = nullptr;
    decltype(&::curl_mime_name) mime_name = nullptr;
    decltype(&::curl_mime_data) mime_data = nullptr;
    decltype(&::curl_mime_filename) mime_filename = nullptr;
    decltype(&::curl_mime_type) mime_type = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
};

// The system's libcurl, loaded and initialised the first time (from any thread; every call
// returns the same library, which stays loaded until the process ends). Throws
// TransportError when it cannot be loaded or initialised; the next call tries again.
const CurlLibrary& curl_library();

// `file` (a library name or path) loaded and initialised as libcurl: what curl_library()
// does once, open to tests of a missing or unsuitable library.
CurlLibrary load_curl_library(const std::string& file);

}  // namespace quillory
