// libcurl is opened by the first request, not by the dynamic loader at start-up: a library
// that cannot be opened or is not libcurl ends that request with a clear message.
#include "core/services/curl_library.h"
#include "core/services/http_client.h"
#include "support/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string load_failure(const std::string& file) {
    try {
        load_curl_library(file);
    } catch (const TransportError& e) {
        return e.what();
    }
    return "loaded";
}

TEST(CurlLibrary, ALibraryThatCannotBeOpenedIsReportedWithTheLoadersReason) {
    test::ScratchDir scratch;
    const std::string missing = (scratch / "libcurl-missing.so.4").string();
    EXPECT_THAT(load_failure(missing), StartsWith("Could not load the HTTP library: "));
    EXPECT_THAT(load_failure(missing), HasSubstr("libcurl-missing.so.4"));

    const std::string not_a_library = (scratch / "libcurl-text.so.4").string();
    test::write_file(not_a_library, "not a shared library\n");
    EXPECT_THAT(load_failure(not_a_library), StartsWith("Could not load the HTTP library: "));
    EXPECT_THAT(load_failure(not_a_library), HasSubstr("libcurl-text.so.4"));
}

// Requests from many threads share one library, initialised once.
TEST(CurlLibrary, EveryCallAnswersWithTheSameLoadedLibrary) {
    const CurlLibrary& curl = curl_library();
    EXPECT_EQ(&curl, &curl_library());
    EXPECT_STREQ(curl.easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
}

}  // namespace
}  // namespace quillory
