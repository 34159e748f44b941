// What an update check reads from outside: the release manifest (its version and address)
// and, on macOS, what the signature tool printed about a downloaded package. The input is
// "<manifest>\n--\n<tool output>". A manifest or version that cannot be read must end in
// UpdateError; an address or a signature that does not pass is refused, nothing else.
#include <string>

#include "core/updates/https_address.h"
#include "core/updates/pkgutil_verdict.h"
#include "core/updates/release_manifest.h"
#include "core/updates/update_error.h"
#include "core/updates/version.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillory;
    const auto [manifest_body, tool_output] = fuzz::split_input(fuzz::as_text(data, size));
    try {
        const ReleaseManifest manifest = read_release_manifest(manifest_body);
        static_cast<void>(is_safe_https_address(manifest.url));
        const ReleaseVersion version = _parse_version(manifest.version);
        static_cast<void>(version <=> _parse_version("1.0.4"));
    } catch (const UpdateError&) {
    }
    for (const int exit_code : {0, 1}) {
        static_cast<void>(read_pkgutil_verdict(exit_code, tool_output, "ABCDE12345"));
    }
    return 0;
}
