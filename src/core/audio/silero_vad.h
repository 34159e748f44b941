#pragma once

#include "core/audio/voice_activity_detector.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace quillory {

// The model file could not be loaded (missing, damaged, not the expected network) or the
// runtime failed; the text says which file and why.
class VadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Silero VAD network run through ONNX Runtime on the CPU.
//
// The published v6 model expects each 512-sample frame to be preceded by the last 64 samples
// of the frame before it (an `input` of shape [1, 576]); fed bare frames it hardly ever
// reports speech. The detector therefore keeps that 64-sample context beside the recurrent
// state; both start at zero and `reset` clears both.
//
// The model is loaded reduced to its 16 kHz network (see silero_model_reduction.h), which
// gives the same probabilities at a lower cost per frame; a file that is not laid out as the
// published model is refused.
//
// Evaluation allocates nothing of ours: the input, probability and two state buffers are
// tensors created once over member storage, and two prepared bindings swap the state buffers
// (one reads buffer A and writes B, the other the reverse).
class SileroVAD final : public VoiceActivityDetector {
public:
    static constexpr int CONTEXT_SIZE = 64;

    // Loads the model; throws VadError with a clear description when that fails.
    explicit SileroVAD(const std::filesystem::path& model_path, double threshold = 0.5);
    ~SileroVAD() override;
    SileroVAD(const SileroVAD&) = delete;
    SileroVAD& operator=(const SileroVAD&) = delete;

    // A frame shorter than 512 samples is padded with zeros at its end, a longer one is cut to
    // its first 512 samples. Runtime errors propagate as VadError.
    bool is_speech(std::span<const float> frame) override;
    double get_speech_prob(std::span<const float> frame) override;
    void reset() override;

    double threshold;
    const int sample_rate = 16000;

private:
    struct Runtime;

    float _evaluate(std::span<const float> frame);
    void _reset_state();

    std::unique_ptr<Runtime> _runtime;
};

}  // namespace quillory
