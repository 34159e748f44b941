// The caption track's XML as YouTube (or something in its place) may send it.
#include "core/services/timedtext.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(quillory::parse_timedtext(quillory::fuzz::as_text(data, size)));
    return 0;
}
