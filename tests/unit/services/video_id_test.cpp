#include "core/services/video_id.h"

#include <gtest/gtest.h>

namespace quillory::test {
namespace {

struct VideoIdCase {
    const char* text;
    std::optional<std::string> id;
};

class VideoIdExtraction : public ::testing::TestWithParam<VideoIdCase> {};

TEST_P(VideoIdExtraction, FindsTheIdOfTheFirstKnownAddressForm) {
    EXPECT_EQ(_extract_video_id(GetParam().text), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoIdExtraction,
    ::testing::Values(
        VideoIdCase{"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        VideoIdCase{"https://m.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        VideoIdCase{"https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        VideoIdCase{"https://youtu.be/dQw4w9WgXcQ?t=42", "dQw4w9WgXcQ"},
        VideoIdCase{"https://www.youtube.com/embed/a_b-C1d2E3f", "a_b-C1d2E3f"},
        VideoIdCase{"http://youtube.com/v/dQw4w9WgXcQ?version=3", "dQw4w9WgXcQ"},
        VideoIdCase{"see https://youtu.be/dQw4w9WgXcQ tonight", "dQw4w9WgXcQ"},
        VideoIdCase{"https://www.youtube.com/watch?v=dQw4w9WgXcQXYZ", "dQw4w9WgXcQ"},
        // The run before "v=" is as long as possible: a later "...v=" value wins.
        VideoIdCase{"https://www.youtube.com/watch?v=dQw4w9WgXcQ&dev=ABCDEFGHIJK", "ABCDEFGHIJK"},
        VideoIdCase{"HTTPS://WWW.YOUTUBE.COM/WATCH?V=DQW4W9WGXCQ", std::nullopt},
        VideoIdCase{"https://www.youtube.com/shorts/dQw4w9WgXcQ", std::nullopt},
        VideoIdCase{"https://youtu.be/dQw4w9W", std::nullopt},
        VideoIdCase{"https://youtubexcom/watch?v=dQw4w9WgXcQ", std::nullopt},
        VideoIdCase{"https://youtu.be/dQw4w9WgX\u00E9Q", std::nullopt},
        VideoIdCase{"", std::nullopt}));

}  // namespace
}  // namespace quillory::test
