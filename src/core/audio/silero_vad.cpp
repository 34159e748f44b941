/*
 * Turns a stream of audio frames into speech probabilities by running a recurrent network over
 * preallocated buffers. Construction reads the model file, reduces it to one sample rate, opens
 * the session, checks its inputs and outputs, and binds tensors to the buffers. After that each
 * evaluation fills the input buffer, runs the session and hands its state and its last samples on
 * to the next evaluation. Results therefore depend on frame order, and a new recording needs a
 * reset first. No lock guards these buffers, so calls on one detector must not overlap.
 */
#include "core/audio/silero_vad.h"

#include "core/audio/audio_constants.h"
#include "core/audio/silero_model_reduction.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quillory {
namespace {

constexpr std::size_t CONTEXT = static_cast<std::size_t>(SileroVAD::CONTEXT_SIZE);
// With a 512-sample frame this is 64 + 512 = 576, the fixed input length the model is reduced to.
constexpr std::size_t INPUT_SIZE = CONTEXT + FRAME_SIZE;
// Must equal the product of STATE_SHAPE, 256 floats, because the state tensors are laid directly
// over arrays of this size.
constexpr std::size_t STATE_SIZE = 2 * 1 * 128;
constexpr std::array<std::int64_t, 2> INPUT_SHAPE{1, static_cast<std::int64_t>(INPUT_SIZE)};
constexpr std::array<std::int64_t, 3> STATE_SHAPE{2, 1, 128};
constexpr std::array<std::int64_t, 2> PROBABILITY_SHAPE{1, 1};
// The published model is about 2.3 MB; anything far larger is not it.
constexpr std::uintmax_t MAX_MODEL_BYTES = 64U * 1024U * 1024U;

Ort::SessionOptions make_session_options() {
    Ort::SessionOptions options;
    // One evaluation every 32 ms on the audio thread: a thread pool would only add wake-ups.
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.SetExecutionMode(ORT_SEQUENTIAL);
    return options;  // no provider appended: the CPU provider alone
}

std::vector<std::string> input_names(const Ort::Session& session) {
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < session.GetInputCount(); ++i)
        names.emplace_back(session.GetInputNameAllocated(i, allocator).get());
    return names;
}

std::vector<std::string> output_names(const Ort::Session& session) {
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < session.GetOutputCount(); ++i)
        names.emplace_back(session.GetOutputNameAllocated(i, allocator).get());
    return names;
}

// Each failure becomes a VadError naming the path. A path that cannot be examined also counts as
// not found, since the check then returns false.
std::string read_model(const std::filesystem::path& model_path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(model_path, error))
        throw VadError("Voice-activity model not found: " + model_path.string());
    const auto size = std::filesystem::file_size(model_path, error);
    // Tested before the size limit: on failure file_size returns the largest possible value, which
    // would otherwise be reported as too large.
    if (error) throw VadError("Could not read the voice-activity model " + model_path.string() + ": " + error.message());
    if (size > MAX_MODEL_BYTES)
        throw VadError("Could not load the voice-activity model " + model_path.string() +
                       ": too large to be the Silero VAD model");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream file(model_path, std::ios::binary);
    // Also fails when the file cannot be opened or has become shorter than the size just measured,
    // so a partial model is never returned.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw VadError("Could not read the voice-activity model " + model_path.string());
    return bytes;
}

// The model reduced to its network for `sample_rate` (see silero_model_reduction.h): the
// same results, without the rate test and the shape tests on every evaluation.
Ort::Session load_session(const Ort::Env& env, const std::filesystem::path& model_path, int sample_rate) {
    std::string model;
    try {
        model = reduce_silero_model(read_model(model_path), sample_rate, static_cast<std::int64_t>(INPUT_SIZE));
    } catch (const ModelReductionError& e) {
        // Only reduction errors are reworded here; a VadError from read_model passes through with
        // its own text.
        throw VadError("Could not load the voice-activity model " + model_path.string() +
                       ": not laid out as the Silero VAD model (" + e.what() + ")");
    }
    try {
        return Ort::Session(env, model.data(), model.size(), make_session_options());
    } catch (const Ort::Exception& e) {
        throw VadError("Could not load the voice-activity model " + model_path.string() + ": " + e.what());
    }
}

}  // namespace

// The tensors point into this object's own arrays and do not own them, so a Runtime must stay at
// one address once built. The detector holds it by unique_ptr.
struct SileroVAD::Runtime {
    Runtime(const std::filesystem::path& model_path, int sample_rate)
        : env(ORT_LOGGING_LEVEL_WARNING, "quillory-vad"), session(load_session(env, model_path, sample_rate)) {
        // Has to come before the bindings, which use the output names it stores.
        check_signature(model_path);
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        input_tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), INPUT_SHAPE.data(),
                                                       INPUT_SHAPE.size());
        // The run writes its result straight into `probability`, where _evaluate picks it up.
        probability_tensor = Ort::Value::CreateTensor<float>(memory, &probability, 1, PROBABILITY_SHAPE.data(),
                                                             PROBABILITY_SHAPE.size());
        for (std::size_t i = 0; i < 2; ++i)
            state_tensors[i] = Ort::Value::CreateTensor<float>(memory, states[i].data(), states[i].size(),
                                                               STATE_SHAPE.data(), STATE_SHAPE.size());
        // bindings[i] reads state i and writes the other one; evaluations alternate between them.
        for (std::size_t i = 0; i < 2; ++i) {
            bindings[i] = Ort::IoBinding(session);
            bindings[i].BindInput("input", input_tensor);
            bindings[i].BindInput("state", state_tensors[i]);
            bindings[i].BindOutput(outputs[0].c_str(), probability_tensor);
            bindings[i].BindOutput(outputs[1].c_str(), state_tensors[1 - i]);
        }
    }

    void check_signature(const std::filesystem::path& model_path) {
        auto inputs = input_names(session);
        // Inputs are bound by name, so their order is irrelevant. Outputs are told apart by
        // position alone and stay unsorted.
        std::sort(inputs.begin(), inputs.end());
        outputs = output_names(session);
        if (inputs != std::vector<std::string>{"input", "state"} || outputs.size() != 2)
            throw VadError("Not a Silero VAD model (expected inputs input, state and two outputs): " +
                           model_path.string());
    }

    // Declared before the session, which is created from it and must be destroyed first.
    Ort::Env env;
    Ort::Session session;
    Ort::RunOptions run_options;
    std::vector<std::string> outputs;  // in the model's own order: probability, next state

    std::array<float, INPUT_SIZE> input{};  // 64 samples of context, then the frame
    float probability = 0.0f;
    std::array<std::array<float, STATE_SIZE>, 2> states{};
    std::size_t current = 0;  // which state buffer holds the state to feed next

    Ort::Value input_tensor{nullptr};
    Ort::Value probability_tensor{nullptr};
    std::array<Ort::Value, 2> state_tensors{Ort::Value{nullptr}, Ort::Value{nullptr}};
    std::array<Ort::IoBinding, 2> bindings{Ort::IoBinding{nullptr}, Ort::IoBinding{nullptr}};
};

SileroVAD::SileroVAD(const std::filesystem::path& model_path, double threshold_)
    : threshold(threshold_) {
    try {
        // `sample_rate` already has its value here, as member initialisers run before the
        // constructor body.
        _runtime = std::make_unique<Runtime>(model_path, sample_rate);
    } catch (const Ort::Exception& e) {
        throw VadError("Could not prepare the voice-activity model " + model_path.string() + ": " + e.what());
    }
    _reset_state();
}

SileroVAD::~SileroVAD() = default;

// A probability equal to the threshold is not speech. Like get_speech_prob, this advances the
// recurrent state, so asking both about one frame feeds it to the network twice.
bool SileroVAD::is_speech(std::span<const float> frame) { return _evaluate(frame) > threshold; }

double SileroVAD::get_speech_prob(std::span<const float> frame) { return _evaluate(frame); }

void SileroVAD::reset() { _reset_state(); }

// The frame part of the input is left alone because every evaluation overwrites it completely.
void SileroVAD::_reset_state() {
    auto& rt = *_runtime;
    for (auto& state : rt.states) state.fill(0.0f);
    rt.current = 0;
    std::fill(rt.input.begin(), rt.input.begin() + CONTEXT, 0.0f);
}

float SileroVAD::_evaluate(std::span<const float> frame) {
    auto& rt = *_runtime;
    const auto frame_start = rt.input.begin() + CONTEXT;
    const std::size_t used = std::min(frame.size(), FRAME_SIZE);
    std::copy_n(frame.begin(), used, frame_start);
    // Clears what a previous frame left behind. A 500-sample frame fills positions 64 to 563, and
    // 564 to 575 become zero.
    std::fill(frame_start + static_cast<std::ptrdiff_t>(used), rt.input.end(), 0.0f);
    try {
        rt.session.Run(rt.run_options, rt.bindings[rt.current]);
    } catch (const Ort::Exception& e) {
        throw VadError(std::string("Voice-activity evaluation failed: ") + e.what());
    }
    // The state just written is read next: after a run with 0, which reads states[0] and writes
    // states[1], the index becomes 1. A failed run throws before this, so index and context stay
    // as they were.
    rt.current = 1 - rt.current;
    // The tail of this frame is the context of the next one.
    std::copy(rt.input.end() - CONTEXT, rt.input.end(), rt.input.begin());
    return rt.probability;
}

}  // namespace quillory
