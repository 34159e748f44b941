// The voice-activity model file as the detector reads it before ONNX Runtime sees it: the
// reduction to the 16 kHz network parses the file's outer messages itself.
#include "core/audio/silero_model_reduction.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        static_cast<void>(quillory::reduce_silero_model(quillory::fuzz::as_text(data, size), 16000, 576));
    } catch (const quillory::ModelReductionError&) {
        // refused with a reason: the expected outcome for most inputs
    }
    return 0;
}
