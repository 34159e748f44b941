// Audio capture costs: the detector per frame (tight loop and at the stream's 32 ms cadence),
// the published model as it is for comparison, the whole audio callback per block while
// recording, and WAV encoding of a 120 s clip.
#include "core/audio/audio_constants.h"
#include "build_paths.h"
#include "core/audio/silero_vad.h"
#include "core/audio/vad_recorder.h"
#include "core/audio/wav_encoder.h"

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

// Every heap allocation in the process, ONNX Runtime's included, so the benchmarks can report
// allocations per evaluation and per audio callback.
namespace {
std::atomic<long> heap_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// GCC cannot tell that these pair with the operator new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace quillory {
namespace {

using Stopwatch = std::chrono::steady_clock;

// Ten seconds of a voiced-sounding signal: a few harmonics with a slow envelope and noise.
// The network's cost does not depend on what the frames hold.
std::vector<float> test_signal() {
    std::vector<float> samples(10 * SAMPLE_RATE);
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        double voice = 0.0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic) voice += std::sin(2 * M_PI * 140 * harmonic * t) / harmonic;
        samples[i] = static_cast<float>(0.1 * envelope * voice) + noise(random);
    }
    return samples;
}

std::span<const float> frame_at(const std::vector<float>& samples, std::size_t index) {
    const std::size_t frames = samples.size() / FRAME_SIZE;
    return std::span<const float>(samples).subspan((index % frames) * FRAME_SIZE, FRAME_SIZE);
}

void BM_DetectorTightLoop(benchmark::State& state) {
    SileroVAD vad(QUILLORY_TEST_MODEL_PATH);
    const auto samples = test_signal();
    std::size_t i = 0;
    const long allocations_before = heap_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(vad.is_speech(frame_at(samples, i++)));
    state.counters["allocs_per_frame"] =
        static_cast<double>(heap_allocations - allocations_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DetectorTightLoop)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The published model file as it is (sample-rate input, both networks, the choice between
// them and the shape tests run on every frame), fed as the detector feeds its reduced copy:
// tensors over fixed buffers, two prepared bindings alternating the state buffers. What the
// reduction saves is the difference to BM_DetectorTightLoop.
void BM_PublishedModelTightLoop(benchmark::State& state) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "bench");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.SetExecutionMode(ORT_SEQUENTIAL);
    Ort::Session session(env, QUILLORY_TEST_MODEL_PATH, options);
    std::array<float, 64 + FRAME_SIZE> input{};
    std::int64_t rate = SAMPLE_RATE;
    float probability = 0.0f;
    std::array<std::array<float, 256>, 2> states{};
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<std::int64_t, 2> input_shape{1, static_cast<std::int64_t>(input.size())};
    const std::array<std::int64_t, 3> state_shape{2, 1, 128};
    const std::array<std::int64_t, 2> probability_shape{1, 1};
    auto input_tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), input_shape.data(), 2);
    auto rate_tensor = Ort::Value::CreateTensor<std::int64_t>(memory, &rate, 1, nullptr, 0);
    auto probability_tensor = Ort::Value::CreateTensor<float>(memory, &probability, 1, probability_shape.data(), 2);
    std::array<Ort::Value, 2> state_tensors{
        Ort::Value::CreateTensor<float>(memory, states[0].data(), 256, state_shape.data(), 3),
        Ort::Value::CreateTensor<float>(memory, states[1].data(), 256, state_shape.data(), 3)};
    std::array<Ort::IoBinding, 2> bindings{Ort::IoBinding{session}, Ort::IoBinding{session}};
    for (std::size_t i = 0; i < 2; ++i) {
        bindings[i].BindInput("input", input_tensor);
        bindings[i].BindInput("sr", rate_tensor);
        bindings[i].BindInput("state", state_tensors[i]);
        bindings[i].BindOutput("output", probability_tensor);
        bindings[i].BindOutput("stateN", state_tensors[1 - i]);
    }
    const auto samples = test_signal();
    Ort::RunOptions run_options;
    std::size_t i = 0;
    const long allocations_before = heap_allocations;
    for (auto _ : state) {
        const auto frame = frame_at(samples, i);
        std::copy(frame.begin(), frame.end(), input.begin() + 64);
        session.Run(run_options, bindings[i % 2]);
        std::copy(input.end() - 64, input.end(), input.begin());
        benchmark::DoNotOptimize(probability);
        ++i;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(heap_allocations - allocations_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PublishedModelTightLoop)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One frame every 32 ms, as while recording: caches are cold between evaluations.
void BM_DetectorAtCadence(benchmark::State& state) {
    SileroVAD vad(QUILLORY_TEST_MODEL_PATH);
    const auto samples = test_signal();
    std::size_t i = 0;
    auto next = Stopwatch::now();
    for (auto _ : state) {
        next += std::chrono::milliseconds(32);
        std::this_thread::sleep_until(next);
        const auto begin = Stopwatch::now();
        benchmark::DoNotOptimize(vad.is_speech(frame_at(samples, i++)));
        state.SetIterationTime(std::chrono::duration<double>(Stopwatch::now() - begin).count());
    }
}
BENCHMARK(BM_DetectorAtCadence)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(150);

// A backend whose stream never runs: the benchmark calls the callback itself.
class IdleBackend final : public AudioBackend {
public:
    std::optional<AudioDeviceInfo> default_input_device() override { return AudioDeviceInfo{0, "idle", 1}; }
    std::vector<AudioDeviceInfo> devices() override { return {}; }
    std::unique_ptr<AudioInputStream> open_input_stream(const InputStreamRequest&, AudioBlockHandler) override {
        return std::make_unique<IdleStream>();
    }

private:
    struct IdleStream final : AudioInputStream {
        void start() override {}
        void stop() override {}
        void close() override {}
    };
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// The whole callback per 512-sample block while recording: pre-roll, level, append, detector.
void BM_CallbackWhileRecording(benchmark::State& state) {
    auto vad = std::make_shared<SileroVAD>(QUILLORY_TEST_MODEL_PATH);
    float last_level = 0.0f;
    VADRecorder recorder(vad, 1500, 16000, nullptr, [&](float level) { last_level = level; }, false,
                         MAX_RECORDING_SECONDS, std::make_shared<IdleBackend>());
    const auto samples = test_signal();
    for (std::size_t i = 0; i < 40; ++i) recorder._audio_callback(frame_at(samples, i).data(), FRAME_SIZE);
    recorder.start();
    std::vector<double> micros;
    micros.reserve(20000);
    std::size_t i = 0;
    long restart_allocations = 0;
    const long allocations_before = heap_allocations;
    for (auto _ : state) {
        if (!recorder.is_recording) {  // the cap ended capture: begin a new recording
            state.PauseTiming();
            const long before_start = heap_allocations;
            recorder.start();
            restart_allocations += heap_allocations - before_start;
            state.ResumeTiming();
        }
        const auto frame = frame_at(samples, i++);
        const auto begin = Stopwatch::now();
        recorder._audio_callback(frame.data(), frame.size());
        const double seconds = std::chrono::duration<double>(Stopwatch::now() - begin).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    benchmark::DoNotOptimize(last_level);
    state.counters["allocs_per_block"] =
        static_cast<double>(heap_allocations - allocations_before - restart_allocations) /
        static_cast<double>(state.iterations());
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_CallbackWhileRecording)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10000);

void BM_EncodeWav120s(benchmark::State& state) {
    const auto signal = test_signal();
    std::vector<float> clip(static_cast<std::size_t>(MAX_RECORDING_SECONDS) * SAMPLE_RATE);
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = signal[i % signal.size()];
    for (auto _ : state) benchmark::DoNotOptimize(_audio_to_wav(clip));
}
BENCHMARK(BM_EncodeWav120s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

BENCHMARK_MAIN();
