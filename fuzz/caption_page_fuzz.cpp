// The caption fetcher over pages as YouTube (or something in its place) may send them: the
// input holds the watch page, then "\n--\n", then the player reply; the track request gets a
// fixed, valid document. Failures must be CaptionFetchError, nothing else.
#include <memory>

#include "core/services/youtube_caption_fetcher.h"
#include "fuzz_support.h"

namespace {

class YouTubePages final : public quillory::HttpClient {
public:
    YouTubePages(std::string page, std::string player) : _page(std::move(page)), _player(std::move(player)) {}

    quillory::HttpResponse get(const std::string& url, const quillory::HttpHeaders&,
                               const quillory::HttpOptions&) const override {
        if (url.find("/watch?") != std::string::npos) return {200, _page};
        return {200, "<transcript><text start=\"0\" dur=\"1\">words</text></transcript>"};
    }
    quillory::HttpResponse post_json(const std::string&, const quillory::HttpHeaders&, const std::string&,
                                     const quillory::HttpOptions&) const override {
        return {200, _player};
    }
    quillory::HttpResponse post_multipart(const std::string&, const quillory::HttpHeaders&,
                                          const std::vector<quillory::MultipartPart>&,
                                          const quillory::HttpOptions&) const override {
        return {404, {}};
    }
    quillory::HttpResponse download_to_file(const std::string&, const quillory::HttpHeaders&,
                                            const std::filesystem::path&, const quillory::HttpOptions&) const override {
        return {404, {}};
    }

private:
    std::string _page;
    std::string _player;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    auto [page, player] = fuzz::split_input(fuzz::as_text(data, size));
    const YouTubeCaptionFetcher fetcher({"https://www.youtube.com", "20.10.38", std::chrono::seconds(1)},
                                        std::make_shared<YouTubePages>(std::move(page), std::move(player)));
    try {
        static_cast<void>(fetcher.fetch("dQw4w9WgXcQ"));
    } catch (const CaptionFetchError&) {
    }
    return 0;
}
