#include "core/services/youtube_caption_fetcher.h"

#include "core/services/percent_encoding.h"
#include "core/services/service_json.h"
#include "core/services/service_result.h"
#include "core/services/url_origin.h"
#include "core/util/regex.h"

namespace quillory {
namespace {

constexpr std::string_view CONSENT_FORM = R"(action="https://consent.youtube.com/s")";

bool is_consent_page(const std::string& page) {
    return page.find(CONSENT_FORM) != std::string::npos;
}

std::string string_at(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* value = find_in_reply(root, path);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Turns a playability status other than "OK" into the reason the video cannot be read.
void check_playability(const nlohmann::json& player) {
    const std::string status = string_at(player, {"playabilityStatus", "status"});
    if (status.empty() || status == "OK") {
        return;
    }
    const std::string reason = string_at(player, {"playabilityStatus", "reason"});
    if (status == "LOGIN_REQUIRED") {
        if (reason.find("bot") != std::string::npos) {
            throw CaptionFetchError(
                "YouTube is blocking requests from this network (it asks to sign in to "
                "confirm this is not a bot)");
        }
        throw CaptionFetchError("The video needs a signed-in account (age-restricted or "
                                "private)" + (reason.empty() ? "" : ": " + reason));
    }
    if (status == "ERROR") {
        throw CaptionFetchError("The video is unavailable" + (reason.empty() ? "" : ": " + reason));
    }
    throw CaptionFetchError("The video cannot be played (" + status + ")" +
                            (reason.empty() ? "" : ": " + reason));
}

// The first manual track, else the first auto-generated ("asr") one.
std::string choose_track(const nlohmann::json& tracks) {
    const nlohmann::json* automatic = nullptr;
    for (const auto& track : tracks) {
        if (!track.is_object() || !track.contains("baseUrl") || !track["baseUrl"].is_string()) {
            continue;
        }
        const bool is_asr = track.contains("kind") && track["kind"] == "asr";
        if (!is_asr) {
            return track["baseUrl"].get<std::string>();
        }
        if (automatic == nullptr) {
            automatic = &track;
        }
    }
    if (automatic == nullptr) {
        throw CaptionFetchError("The video has no caption tracks");
    }
    return (*automatic)["baseUrl"].get<std::string>();
}

std::string without_all(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

}  // namespace

YouTubeCaptionFetcher::YouTubeCaptionFetcher(CaptionFetcherSettings settings,
                                             std::shared_ptr<const HttpClient> http)
    : _settings(std::move(settings)), _http(std::move(http)) {}

HttpHeaders YouTubeCaptionFetcher::_headers(const std::string& cookie) const {
    HttpHeaders headers{{"Accept-Language", "en-US"}};
    if (!cookie.empty()) {
        headers.push_back({"Cookie", cookie});
    }
    return headers;
}

std::string YouTubeCaptionFetcher::_watch_page(const std::string& video_id,
                                               std::string& cookie) const {
    HttpOptions options;
    options.timeout = _settings.timeout;
    options.follow_redirects = true;
    const std::string url = _settings.youtube_url + "/watch?v=" + percent_encode(video_id);

    HttpResponse page = _http->get(url, _headers(cookie), options);
    if (page.status == 200 && is_consent_page(page.body)) {
        // The EU interstitial: agree through the cookie its form would set, then ask again.
        static const Regex consent_value(R"re(name="v" value="(.*?)")re");
        const auto value = consent_value.first_match(page.body);
        if (!value || !value->groups[1]) {
            throw CaptionFetchError("Could not get past YouTube's cookie consent page");
        }
        cookie = "CONSENT=YES+" + *value->groups[1];
        page = _http->get(url, _headers(cookie), options);
        if (page.status == 200 && is_consent_page(page.body)) {
            throw CaptionFetchError("Could not get past YouTube's cookie consent page");
        }
    }
    if (page.status != 200) {
        throw CaptionFetchError("YouTube answered the video page with HTTP " +
                                std::to_string(page.status));
    }
    return std::move(page.body);
}

std::string YouTubeCaptionFetcher::_caption_track_url(const std::string& video_id,
                                                      const std::string& api_key,
                                                      const std::string& cookie) const {
    nlohmann::ordered_json client;
    client["clientName"] = "ANDROID";
    client["clientVersion"] = _settings.android_client_version;
    nlohmann::ordered_json body;
    body["context"]["client"] = client;
    body["videoId"] = video_id;

    HttpOptions options;
    options.timeout = _settings.timeout;
    const HttpResponse response =
        _http->post_json(_settings.youtube_url + "/youtubei/v1/player?key=" +
                             percent_encode(api_key),
                         _headers(cookie), to_request_text(body), options);
    if (response.status != 200) {
        std::string message =
            "YouTube answered the player request with HTTP " + std::to_string(response.status);
        if (response.status == 400) {
            message += " (the ANDROID client version " + _settings.android_client_version +
                       " may be too old)";
        }
        throw CaptionFetchError(message);
    }
    nlohmann::json player;
    try {
        player = parse_reply(response.body, "YouTube's player");
    } catch (const MalformedReplyError& e) {
        throw CaptionFetchError(e.what());
    }
    check_playability(player);
    const nlohmann::json* tracks = find_in_reply(
        player, {"captions", "playerCaptionsTracklistRenderer", "captionTracks"});
    if (tracks == nullptr || !tracks->is_array() || tracks->empty()) {
        throw CaptionFetchError("Captions are turned off for this video");
    }
    std::string url = choose_track(*tracks);
    if (!url.empty() && url.front() == '/') {
        url = _settings.youtube_url + url;
    }
    // The track is fetched with YouTube's cookie: it must live where the player said it
    // would, on YouTube's own host.
    const auto track_origin = url_origin(url);
    if (!track_origin || track_origin != url_origin(_settings.youtube_url)) {
        throw CaptionFetchError("YouTube's player named a caption track outside YouTube");
    }
    return url;
}

std::vector<CaptionSnippet> YouTubeCaptionFetcher::fetch(const std::string& video_id) const {
    std::string cookie;
    const std::string page = _watch_page(video_id, cookie);

    static const Regex api_key_expression(R"re("INNERTUBE_API_KEY":\s*"([a-zA-Z0-9_-]+)")re");
    const auto api_key = api_key_expression.first_match(page);
    if (!api_key || !api_key->groups[1]) {
        if (page.find(R"(class="g-recaptcha")") != std::string::npos) {
            throw CaptionFetchError(
                "YouTube is blocking requests from this network (it shows a reCAPTCHA)");
        }
        throw CaptionFetchError("Could not read the video page (no InnerTube key found)");
    }

    const std::string track_url = _caption_track_url(video_id, *api_key->groups[1], cookie);
    if (track_url.find("&exp=xpe") != std::string::npos) {
        // Such tracks answer with an empty body unless a proof-of-origin token is sent.
        throw CaptionFetchError(
            "The captions of this video require a proof-of-origin token, which is not "
            "supported");
    }
    HttpOptions options;
    options.timeout = _settings.timeout;
    options.follow_redirects = true;
    const HttpResponse track =
        _http->get(without_all(track_url, "&fmt=srv3"), _headers(cookie), options);
    if (track.status != 200) {
        throw CaptionFetchError("YouTube answered the caption request with HTTP " +
                                std::to_string(track.status));
    }
    if (track.body.empty()) {
        throw CaptionFetchError("YouTube sent an empty caption track");
    }
    return parse_timedtext(track.body);
}

}  // namespace quillory
