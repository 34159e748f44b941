#include "core/services/timedtext.h"
#include "core/services/youtube_caption_fetcher.h"
#include "service_fixture.h"

#include <gmock/gmock.h>

namespace quillory::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// ---- the caption track format ----

struct UnescapeCase {
    const char* raw;
    const char* text;
};

class EntityUnescaping : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(EntityUnescaping, ReplacesKnownReferencesOnly) {
    EXPECT_EQ(unescape_entities(GetParam().raw), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntityUnescaping,
    ::testing::Values(UnescapeCase{"AT&amp;T &lt;3 &quot;x&quot; &apos;y&#39;", "AT&T <3 \"x\" 'y'"},
                      UnescapeCase{"caf&#233; &#x1F600; &#X41;", "caf\u00E9 \U0001F600 A"},
                      UnescapeCase{"a&nbsp;b", "a\u00A0b"},
                      UnescapeCase{"&#0; &#xD800; &#x110000;", "\uFFFD \uFFFD \uFFFD"},
                      UnescapeCase{"&unknown; & alone &amp", "&unknown; & alone &amp"},
                      UnescapeCase{"&#xZZ; &#; &#12a;", "&#xZZ; &#; &#12a;"}));

TEST(Timedtext, ReadsEverySnippetInOrderUnescapedTwiceAndWithoutTags) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript>"
        "<text start=\"0.5\" dur=\"1.25\">Hello &amp;amp; welcome</text>"
        "<text start=\"1.75\" dur=\"2\">it&amp;#39;s &lt;font color=&quot;#FFF&quot;&gt;great&lt;/font&gt;\nreally</text>"
        "<text start=\"3.75\" dur=\"1\"/>"
        "<text start=\"4.75\" dur=\"1\"></text>"
        "<text dur=\"1\" start=\"5.75\">Gr\u00FC\u00DFe</text>"
        "</transcript>";
    const auto snippets = parse_timedtext(xml);
    ASSERT_EQ(snippets.size(), 5u);
    EXPECT_EQ(snippets[0].text, "Hello & welcome");
    EXPECT_DOUBLE_EQ(snippets[0].start, 0.5);
    EXPECT_DOUBLE_EQ(snippets[0].duration, 1.25);
    EXPECT_EQ(snippets[1].text, "it's great\nreally");
    EXPECT_EQ(snippets[2].text, "");
    EXPECT_EQ(snippets[3].text, "");
    EXPECT_EQ(snippets[4].text, "Gr\u00FC\u00DFe");
    EXPECT_DOUBLE_EQ(snippets[4].start, 5.75);
}

TEST(Timedtext, TimesThatAreNotPlainNumbersReadAsZero) {
    const auto snippets = parse_timedtext(
        "<transcript><text start=\"1e1\" dur=\"abc\">a</text><text start=\"2,5\" dur=\" 1\">b</text></transcript>");
    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_DOUBLE_EQ(snippets[0].start, 10.0);
    EXPECT_DOUBLE_EQ(snippets[0].duration, 0.0);
    EXPECT_DOUBLE_EQ(snippets[1].start, 0.0);
    EXPECT_DOUBLE_EQ(snippets[1].duration, 0.0);
}

TEST(Timedtext, ADocumentWithoutTextElementsHasNoSnippets) {
    EXPECT_TRUE(parse_timedtext("<transcript></transcript>").empty());
    EXPECT_TRUE(parse_timedtext("not xml at all <textual>").empty());
}

// ---- the fetcher and the video summary, against recorded-shaped pages ----

const std::string VIDEO = "dQw4w9WgXcQ";
const std::string WATCH_PAGE =
    R"(<!DOCTYPE html><html><head><script>ytcfg.set({"INNERTUBE_API_KEY": "AIzaTest_Key-1","INNERTUBE_CLIENT_NAME":"WEB"});</script></head><body></body></html>)";
const std::string CONSENT_VALUE = "cb.20240101-01-p0.de+FX+123";
const std::string CONSENT_PAGE =
    R"(<html><body><form action="https://consent.youtube.com/s" method="POST"><input type="hidden" name="gl" value="DE"><input type="hidden" name="v" value=")" +
    CONSENT_VALUE + R"("><button>Accept all</button></form></body></html>)";
const std::string TRACK_XML =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript>"
    "<text start=\"0\" dur=\"1.5\">We&amp;#39;re no strangers</text>"
    "<text start=\"1.5\" dur=\"2\">to &amp;quot;love&amp;quot;</text></transcript>";

class CaptionTest : public ServiceTest {
protected:
    // A player reply listing `tracks` (a JSON array text).
    static std::string player_reply(const std::string& tracks) {
        return R"({"playabilityStatus":{"status":"OK"},"captions":{"playerCaptionsTracklistRenderer":{"captionTracks":)" +
               tracks + "}}}";
    }

    std::string track(const std::string& path_and_query, const std::string& kind = "") const {
        return R"({"baseUrl":")" + server.base_url() + path_and_query + R"(","languageCode":"en")" +
               (kind.empty() ? "" : R"(,"kind":")" + kind + "\"") + "}";
    }

    void serve_video(const std::string& player, const std::string& track_xml = TRACK_XML) {
        server.reply("GET", "/watch", {200, WATCH_PAGE, "text/html"});
        server.reply("POST", "/youtubei/v1/player", {200, player});
        server.reply("GET", "/api/timedtext", {200, track_xml, "text/xml"});
        server.reply("GET", "/api/auto", {200, "<transcript><text start=\"0\" dur=\"1\">auto words</text></transcript>", "text/xml"});
        server.reply("POST", "/openai/v1/chat/completions", {200, chat_reply("A song.\n")});
    }

    YouTubeCaptionFetcher fetcher() const {
        return YouTubeCaptionFetcher({settings.youtube_url, settings.youtube_android_client_version,
                                      settings.caption_timeout},
                                     http);
    }

    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }
};

TEST_F(CaptionTest, FetchFollowsWatchPagePlayerAndTrackAsYouTubeExpects) {
    serve_video(player_reply("[" + track("/api/auto?v=" + VIDEO + "&lang=en", "asr") + "," +
                             track("/api/timedtext?v=" + VIDEO + "&lang=en&fmt=srv3") + "]"));

    const auto snippets = fetcher().fetch(VIDEO);

    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_EQ(snippets[0].text, "We're no strangers");
    EXPECT_EQ(snippets[1].text, "to \"love\"");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/watch");
    EXPECT_EQ(requests[0].query, (std::multimap<std::string, std::string>{{"v", VIDEO}}));
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/youtubei/v1/player");
    EXPECT_EQ(requests[1].query, (std::multimap<std::string, std::string>{{"key", "AIzaTest_Key-1"}}));
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[1].body,
              R"({"context":{"client":{"clientName":"ANDROID","clientVersion":"20.10.38"}},"videoId":"dQw4w9WgXcQ"})");

    // The manual track, not the auto-generated one listed first, without "&fmt=srv3".
    EXPECT_EQ(requests[2].path, "/api/timedtext");
    EXPECT_EQ(requests[2].query,
              (std::multimap<std::string, std::string>{{"v", VIDEO}, {"lang", "en"}}));
}

TEST_F(CaptionTest, TheClientVersionIsASetting) {
    settings.youtube_android_client_version = "21.01.01";
    serve_video(player_reply("[" + track("/api/timedtext?x=1") + "]"));
    fetcher().fetch(VIDEO);
    EXPECT_THAT(requests_to("/youtubei/v1/player").at(0).body,
                HasSubstr(R"("clientVersion":"21.01.01")"));
}

TEST_F(CaptionTest, AnAutoGeneratedTrackServesWhenNoManualOneExists) {
    serve_video(player_reply("[" + track("/api/auto?lang=en", "asr") + "]"));
    const auto snippets = fetcher().fetch(VIDEO);
    ASSERT_EQ(snippets.size(), 1u);
    EXPECT_EQ(snippets[0].text, "auto words");
}

TEST_F(CaptionTest, TheConsentInterstitialIsAnsweredWithItsCookie) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"));
    const std::string cookie = "CONSENT=YES+" + CONSENT_VALUE;
    server.reply_with("GET", "/watch", [cookie](const RecordedRequest& request) {
        const auto sent = request.headers.find("cookie");
        const bool agreed = sent != request.headers.end() && sent->second == cookie;
        return CannedReply{200, agreed ? WATCH_PAGE : CONSENT_PAGE, "text/html"};
    });

    const auto snippets = fetcher().fetch(VIDEO);

    EXPECT_EQ(snippets.size(), 2u);
    const auto watches = requests_to("/watch");
    ASSERT_EQ(watches.size(), 2u);
    EXPECT_EQ(watches[1].headers.at("cookie"), cookie);
    EXPECT_EQ(requests_to("/youtubei/v1/player").at(0).headers.at("cookie"), cookie);
}

struct FetchFailureCase {
    const char* name;
    int watch_status;
    std::string watch_page;
    int player_status;
    std::string player;
    std::string expected;  // part of the description
};

class CaptionFetchFailures : public CaptionTest,
                             public ::testing::WithParamInterface<FetchFailureCase> {};

TEST_P(CaptionFetchFailures, AreDescribedAndSendNoSummaryRequest) {
    const auto& c = GetParam();
    serve_video(c.player);
    server.reply("GET", "/watch", {c.watch_status, c.watch_page, "text/html"});
    server.reply("POST", "/youtubei/v1/player", {c.player_status, c.player});

    const ServiceResult result =
        groq().youtube_command_with_groq("https://youtu.be/" + VIDEO, "Summarize", "k");

    ASSERT_TRUE(result.error.has_value());
    EXPECT_THAT(*result.error, StartsWith("Could not fetch transcript: "));
    EXPECT_THAT(*result.error, HasSubstr(c.expected));
    EXPECT_FALSE(result.status.has_value());
    EXPECT_FALSE(result.result.has_value());
    EXPECT_TRUE(requests_to("/openai/v1/chat/completions").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionFetchFailures,
    ::testing::Values(
        FetchFailureCase{"ConsentThatNeverClears", 200, CONSENT_PAGE, 200, "{}",
                         "cookie consent"},
        FetchFailureCase{"WatchPageError", 500, "oops", 200, "{}", "HTTP 500"},
        FetchFailureCase{"Recaptcha", 200, R"(<div class="g-recaptcha" data-sitekey="x"></div>)",
                         200, "{}", "reCAPTCHA"},
        FetchFailureCase{"NoInnerTubeKey", 200, "<html></html>", 200, "{}", "InnerTube key"},
        FetchFailureCase{"OldClientVersion", 200, WATCH_PAGE, 400,
                         R"({"error":{"code":400}})", "20.10.38"},
        FetchFailureCase{"PlayerNotJson", 200, WATCH_PAGE, 200, "<html>", "not JSON"},
        FetchFailureCase{"BotCheck", 200, WATCH_PAGE, 200,
                         R"({"playabilityStatus":{"status":"LOGIN_REQUIRED","reason":"Sign in to confirm you're not a bot"}})",
                         "not a bot"},
        FetchFailureCase{"Unavailable", 200, WATCH_PAGE, 200,
                         R"({"playabilityStatus":{"status":"ERROR","reason":"This video is unavailable"}})",
                         "This video is unavailable"},
        FetchFailureCase{"NoCaptions", 200, WATCH_PAGE, 200,
                         R"({"playabilityStatus":{"status":"OK"}})", "Captions are turned off"},
        FetchFailureCase{"EmptyTrackList", 200, WATCH_PAGE, 200,
                         R"({"captions":{"playerCaptionsTracklistRenderer":{"captionTracks":[]}}})",
                         "Captions are turned off"},
        FetchFailureCase{"ProofOfOriginRequired", 200, WATCH_PAGE, 200,
                         R"({"captions":{"playerCaptionsTracklistRenderer":{"captionTracks":[{"baseUrl":"/api/timedtext?lang=en&exp=xpe&sig=1"}]}}})",
                         "proof-of-origin"}),
    CaseName());

// The track is fetched with YouTube's cookie, so an address elsewhere is never asked.
TEST_F(CaptionTest, ATrackOutsideYouTubesHostIsNeverRequested) {
    RecordingHttpServer elsewhere;
    elsewhere.reply("GET", "/api/timedtext", {200, TRACK_XML, "text/xml"});
    const std::string port = server.base_url().substr(server.base_url().rfind(':') + 1);
    const std::vector<std::string> addresses{
        elsewhere.base_url() + "/api/timedtext?lang=en",             // another port
        "http://127.0.0.1:" + port + "@localhost:1/api/timedtext",   // user information
        "http://localhost:" + port + "/api/timedtext",               // another host name
        "file:///etc/passwd",
        "https://www.youtube.com/api/timedtext?lang=en",             // the real host, not this one
    };
    for (const auto& address : addresses) {
        serve_video(player_reply(R"([{"baseUrl":")" + address + R"(","languageCode":"en"}])"));
        try {
            fetcher().fetch(VIDEO);
            ADD_FAILURE() << address << " was fetched";
        } catch (const CaptionFetchError& e) {
            EXPECT_THAT(e.what(), HasSubstr("outside YouTube")) << address;
        }
        EXPECT_TRUE(requests_to("/api/timedtext").empty()) << address;
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(CaptionTest, AProofOfOriginTrackIsNeverRequested) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en&exp=xpe") + "]"));
    EXPECT_THROW(fetcher().fetch(VIDEO), CaptionFetchError);
    EXPECT_TRUE(requests_to("/api/timedtext").empty());
}

TEST_F(CaptionTest, AnEmptyTrackBodyIsAFailure) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"), "");
    EXPECT_THROW(fetcher().fetch(VIDEO), CaptionFetchError);
}

TEST_F(CaptionTest, VideoSummarySendsInstructionAndJoinedCaptions) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"));

    const ServiceResult result = groq().youtube_command_with_groq(
        "  see https://www.youtube.com/watch?v=" + VIDEO + " please\n", "Summarize it", "gsk_key");

    EXPECT_EQ(result.result, "A song.\n");
    const auto chats = requests_to("/openai/v1/chat/completions");
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].headers.at("authorization"), "Bearer gsk_key");
    EXPECT_EQ(chats[0].body,
              expected_chat_body("llama-3.3-70b-versatile",
                                 "You are given a YouTube video transcript. Follow the user's "
                                 "instruction about this transcript.",
                                 "Instruction: Summarize it\n\nTranscript:\nWe're no strangers to "
                                 "\"love\"",
                                 "0.5", 4000));
}

TEST_F(CaptionTest, CaptionsThatAreAllEmptyAreNotSent) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"),
                "<transcript><text start=\"0\" dur=\"1\"></text><text start=\"1\" dur=\"1\"> "
                "</text><text start=\"2\" dur=\"1\"/></transcript>");
    const ServiceResult result = groq().youtube_command_with_groq("https://youtu.be/" + VIDEO, "x", "k");
    EXPECT_EQ(result.error, "Video has no transcript/captions available");
    EXPECT_FALSE(result.status.has_value());
    EXPECT_TRUE(requests_to("/openai/v1/chat/completions").empty());
}

TEST_F(CaptionTest, AnAddressWithoutAVideoIdSendsNothing) {
    const ServiceResult result =
        groq().youtube_command_with_groq("https://www.youtube.com/shorts/" + VIDEO, "x", "k");
    EXPECT_EQ(result.error, "Invalid YouTube URL");
    EXPECT_FALSE(result.status.has_value());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CaptionTest, AnUnreachableYouTubeIsAFetchFailure) {
    RefusingPort refusing;
    settings.youtube_url = refusing.base_url();
    const ServiceResult result = groq().youtube_command_with_groq("https://youtu.be/" + VIDEO, "x", "k");
    ASSERT_TRUE(result.error.has_value());
    EXPECT_THAT(*result.error, StartsWith("Could not fetch transcript: Request to " +
                                          refusing.base_url() + "/watch failed: "));
}

TEST_F(CaptionTest, TheSummaryRequestHasItsOwnTimeOut) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"));
    SilentPort silent;
    settings.groq_api_url = silent.base_url();
    settings.youtube_summary_timeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(groq().youtube_command_with_groq("https://youtu.be/" + VIDEO, "x", "k"),
                 TransportError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CaptionTest, AFailedSummaryReplyGivesBodyAndStatus) {
    serve_video(player_reply("[" + track("/api/timedtext?lang=en") + "]"));
    server.reply("POST", "/openai/v1/chat/completions", {413, "Request Entity Too Large", "text/plain"});
    const ServiceResult result = groq().youtube_command_with_groq("https://youtu.be/" + VIDEO, "x", "k");
    EXPECT_EQ(result.error, "Request Entity Too Large");
    EXPECT_EQ(result.status, 413);
}

}  // namespace
}  // namespace quillory::test
