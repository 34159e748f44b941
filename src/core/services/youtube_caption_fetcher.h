#pragma once

#include "core/services/http_client.h"
#include "core/services/timedtext.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillory {

// A fetch that reached YouTube but could not produce captions; the text says why.
class CaptionFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CaptionFetcherSettings {
    std::string youtube_url;  // scheme and host, no trailing slash
    std::string android_client_version;
    std::chrono::milliseconds timeout{30000};  // per request
};

// Captions of a video without the official API, the way YouTube's own apps find them:
// the watch page (past the EU consent interstitial) gives the InnerTube key, the player
// request as the ANDROID client lists the caption tracks, and the chosen track (a manual
// one before an auto-generated one) is read as timedtext XML. YouTube changes this every
// few months, so every address and the client version are settings.
class YouTubeCaptionFetcher {
public:
    YouTubeCaptionFetcher(CaptionFetcherSettings settings, std::shared_ptr<const HttpClient> http);

    // The snippets in playback order. Throws CaptionFetchError, or TransportError when
    // YouTube cannot be reached.
    std::vector<CaptionSnippet> fetch(const std::string& video_id) const;

private:
    std::string _watch_page(const std::string& video_id, std::string& cookie) const;
    std::string _caption_track_url(const std::string& video_id, const std::string& api_key,
                                   const std::string& cookie) const;
    HttpHeaders _headers(const std::string& cookie) const;

    CaptionFetcherSettings _settings;
    std::shared_ptr<const HttpClient> _http;
};

}  // namespace quillory
