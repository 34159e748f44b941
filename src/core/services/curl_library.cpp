#include "core/services/curl_library.h"

#include <dlfcn.h>

#include <memory>

#include "core/services/http_client.h"

namespace quillory {
namespace {

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) throw TransportError(std::string("The HTTP library has no ") + name);
}

struct LibraryCloser {
    void operator()(void* library) const { ::dlclose(library); }
};

}  // namespace

// A library that turns out unusable is closed again; a usable one is never closed, as
// requests on any thread may be using it until exit.
CurlLibrary load_curl_library(const std::string& file) {
    std::unique_ptr<void, LibraryCloser> handle(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        const char* reason = ::dlerror();
        throw TransportError("Could not load the HTTP library: " + std::string(reason ? reason : file));
    }
    void* library = handle.get();
    CurlLibrary curl;
    resolve(library, "curl_global_init", curl.global_init);
    resolve(library, "curl_easy_init", curl.easy_init);
    resolve(library, "curl_easy_setopt", curl.easy_setopt);
    resolve(library, "curl_easy_perform", curl.easy_perform);
    resolve(library, "curl_easy_getinfo", curl.easy_getinfo);
    resolve(library, "curl_easy_strerror", curl.easy_strerror);
    resolve(library, "curl_easy_cleanup", curl.easy_cleanup);
    resolve(library, "curl_slist_append", curl.slist_append);
    resolve(library, "curl_slist_free_all", curl.slist_free_all);
    resolve(library, "curl_mime_init", curl.mime_init);
    resolve(library, "curl_mime_free", curl.mime_free);
    resolve(library, "curl_mime_addpart", curl.mime_addpart);
    resolve(library, "curl_mime_name", curl.mime_name);
    resolve(library, "curl_mime_data", curl.mime_data);
    resolve(library, "curl_mime_filename", curl.mime_filename);
    resolve(library, "curl_mime_type", curl.mime_type);
    resolve(library, "curl_share_init", curl.share_init);
    resolve(library, "curl_share_setopt", curl.share_setopt);
    resolve(library, "curl_share_cleanup", curl.share_cleanup);
    resolve(library, "curl_url", curl.url);
    resolve(library, "curl_url_set", curl.url_set);
    resolve(library, "curl_url_get", curl.url_get);
    resolve(library, "curl_url_cleanup", curl.url_cleanup);
    resolve(library, "curl_free", curl.free);
    const CURLcode result = curl.global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw TransportError(std::string("Could not initialise the HTTP library: ") + curl.easy_strerror(result));
    }
    static_cast<void>(handle.release());
    return curl;
}

// curl_global_init must not run twice at once; a function-local static runs it once,
// whichever thread gets here first.
const CurlLibrary& curl_library() {
    static const CurlLibrary curl = load_curl_library(QUILLORY_CURL_LIBRARY);
    return curl;
}

}  // namespace quillory
