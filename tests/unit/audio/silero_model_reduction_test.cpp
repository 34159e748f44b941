// Reducing the Silero model to the network of one sample rate: on the real model (run through
// ONNX Runtime against the published model as it is) and on small models built here, each
// differing from the expected layout in one way.
#include "core/audio/silero_model_reduction.h"
#include "build_paths.h"
#include "core/util/protobuf_wire.h"
#include "support/audio_samples.h"

#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quillory {
namespace {

namespace wire = protobuf;

const std::filesystem::path MODEL = QUILLORY_TEST_MODEL_PATH;

// ---- the real model ----

struct Rate {
    std::int64_t sample_rate;
    std::size_t frame;    // samples per frame at this rate
    std::size_t context;  // samples of the previous frame fed before it
};

// One evaluation session over a model, fed as the detector feeds it; `sr` only when the
// model still takes it.
class Evaluator {
public:
    Evaluator(const Ort::Env& env, const std::string& model, const Rate& rate, bool feeds_rate)
        : _session(env, model.data(), model.size(), Ort::SessionOptions{}),
          _rate(rate),
          _feeds_rate(feeds_rate),
          _input(rate.context + rate.frame, 0.0f) {}

    float probability(std::span<const float> frame) {
        std::copy(frame.begin(), frame.end(), _input.begin() + static_cast<std::ptrdiff_t>(_rate.context));
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<std::int64_t, 2> input_shape{1, static_cast<std::int64_t>(_input.size())};
        const std::array<std::int64_t, 3> state_shape{2, 1, 128};
        std::vector<Ort::Value> inputs;
        std::vector<const char*> names{"input", "state"};
        inputs.push_back(Ort::Value::CreateTensor<float>(memory, _input.data(), _input.size(), input_shape.data(), 2));
        inputs.push_back(Ort::Value::CreateTensor<float>(memory, _state.data(), _state.size(), state_shape.data(), 3));
        if (_feeds_rate) {
            inputs.push_back(Ort::Value::CreateTensor<std::int64_t>(memory, &_rate.sample_rate, 1, nullptr, 0));
            names.push_back("sr");
        }
        const std::array<const char*, 2> output_names{"output", "stateN"};
        auto outputs = _session.Run(Ort::RunOptions{}, names.data(), inputs.data(), inputs.size(), output_names.data(),
                                    output_names.size());
        const float* next_state = outputs[1].GetTensorData<float>();
        std::copy(next_state, next_state + _state.size(), _state.begin());
        std::copy(_input.end() - static_cast<std::ptrdiff_t>(_rate.context), _input.end(), _input.begin());
        return outputs[0].GetTensorData<float>()[0];
    }

    Ort::Session& session() { return _session; }

private:
    Ort::Session _session;
    Rate _rate;
    bool _feeds_rate;
    std::vector<float> _input;
    std::array<float, 2 * 128> _state{};
};

std::vector<std::int64_t> input_shape(Ort::Session& session, std::size_t index) {
    return session.GetInputTypeInfo(index).GetTensorTypeAndShapeInfo().GetShape();
}

class RealModel : public ::testing::TestWithParam<Rate> {};

// Each rate's reduced model gives, frame for frame and to the last bit, what the published
// model gives when told that rate: the reduction keeps the branch the rate selects.
TEST_P(RealModel, ReducedToOneRateGivesThePublishedModelsResultsAtThatRate) {
    const Rate rate = GetParam();
    const std::string published = test::read_file(MODEL);
    const std::string reduced =
        reduce_silero_model(published, rate.sample_rate, static_cast<std::int64_t>(rate.context + rate.frame));
    EXPECT_LT(reduced.size(), published.size() * 3 / 4);  // the other network's weights are gone

    test::ScratchDir scratch;
    const auto voice = test::load_samples(test::ALSA_VOICE, scratch.path(), static_cast<int>(rate.sample_rate));

    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "reduction-test");
    Evaluator full(env, published, rate, true);
    Evaluator reduced_model(env, reduced, rate, false);
    ASSERT_EQ(reduced_model.session().GetInputCount(), 2u);
    EXPECT_EQ(reduced_model.session().GetInputNameAllocated(0, Ort::AllocatorWithDefaultOptions{}).get(),
              std::string("input"));
    EXPECT_EQ(input_shape(reduced_model.session(), 0),
              (std::vector<std::int64_t>{1, static_cast<std::int64_t>(rate.context + rate.frame)}));
    EXPECT_EQ(input_shape(reduced_model.session(), 1), (std::vector<std::int64_t>{2, 1, 128}));

    std::size_t speech = 0;
    for (std::size_t offset = 0; offset + rate.frame <= voice.size(); offset += rate.frame) {
        const std::span<const float> frame(voice.data() + offset, rate.frame);
        const float expected = full.probability(frame);
        ASSERT_EQ(reduced_model.probability(frame), expected) << "frame at sample " << offset;
        if (expected > 0.5f) ++speech;
    }
    EXPECT_GT(speech, 10u);  // the voice was heard at this rate: the right network ran
}

INSTANTIATE_TEST_SUITE_P(Rates, RealModel, ::testing::Values(Rate{16000, 512, 64}, Rate{8000, 256, 32}),
                         [](const auto& param_info) { return std::to_string(param_info.param.sample_rate); });

TEST(RealModelReduction, RefusesAModelAlreadyReduced) {
    const std::string reduced = reduce_silero_model(test::read_file(MODEL), 16000, 576);
    EXPECT_THROW(reduce_silero_model(reduced, 16000, 576), ModelReductionError);
}

// ---- small models built here ----

std::string text(std::uint32_t number, std::string_view value) {
    std::string field;
    wire::append_bytes_field(field, number, value);
    return field;
}

std::string node(std::string_view op_type, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& outputs, const std::vector<std::string>& attributes = {}) {
    std::string result;
    for (const auto& input : inputs) result += text(1, input);
    for (const auto& output : outputs) result += text(2, output);
    result += text(4, op_type);
    for (const auto& attribute : attributes) result += text(5, attribute);
    return result;
}

std::string int64_tensor(std::int64_t value) {
    std::string tensor;
    wire::append_varint_field(tensor, 2, 7);  // INT64
    wire::append_varint_field(tensor, 7, static_cast<std::uint64_t>(value));
    return tensor;
}

std::string tensor_attribute(std::string_view name, std::string_view tensor) {
    return text(1, name) + text(5, tensor);
}

std::string graph_attribute(std::string_view name, std::string_view graph) { return text(1, name) + text(6, graph); }

// A tensor input or output; a dimension of -1 is left unknown.
std::string value_info(std::string_view name, std::uint64_t elem_type, const std::vector<std::int64_t>& dims) {
    std::string shape;
    for (const auto dim : dims) {
        std::string dimension;
        if (dim >= 0) wire::append_varint_field(dimension, 1, static_cast<std::uint64_t>(dim));
        shape += text(1, dimension);
    }
    std::string tensor_type;
    wire::append_varint_field(tensor_type, 1, elem_type);
    tensor_type += text(2, shape);
    return text(1, name) + text(2, text(1, tensor_type));
}

// The published model's layout in miniature: the 16 kHz branch passes input and state
// through, the other negates them.
struct MiniModel {
    std::vector<std::string> main_nodes;  // before the If
    std::string constant_tensor = int64_tensor(16000);
    std::string condition_op = "Equal";
    std::vector<std::string> then_nodes{node("Identity", {"input"}, {"p16"}), node("Identity", {"state"}, {"s16"})};
    std::vector<std::string> then_outputs{"p16", "s16"};
    std::vector<std::string> else_nodes{node("Neg", {"input"}, {"p8"}), node("Neg", {"state"}, {"s8"})};
    std::vector<std::string> else_outputs{"p8", "s8"};
    bool has_then_branch = true;
    std::vector<std::string> inputs{value_info("input", 1, {-1, -1}), value_info("state", 1, {2, -1, 128}),
                                    value_info("sr", 7, {})};
    int if_count = 1;
    int graph_count = 1;

    static std::string branch(const std::vector<std::string>& nodes, const std::vector<std::string>& outputs) {
        std::string graph;
        for (const auto& n : nodes) graph += text(1, n);
        for (const auto& output : outputs) graph += text(12, value_info(output, 1, {}));
        return graph;
    }

    std::string bytes() const {
        std::string graph;
        for (const auto& n : main_nodes) graph += text(1, n);
        graph += text(1, node("Constant", {}, {"rate"}, {tensor_attribute("value", constant_tensor)}));
        graph += text(1, node(condition_op, {"sr", "rate"}, {"is_16k"}));
        std::vector<std::string> branches{graph_attribute("else_branch", branch(else_nodes, else_outputs))};
        if (has_then_branch) branches.push_back(graph_attribute("then_branch", branch(then_nodes, then_outputs)));
        for (int i = 0; i < if_count; ++i)
            graph += text(1, node("If", {"is_16k"}, {"out" + std::to_string(i), "state_out" + std::to_string(i)},
                                  branches));
        graph += text(1, node("Identity", {"out0"}, {"output"}));
        graph += text(1, node("Identity", {"state_out0"}, {"stateN"}));
        for (const auto& input : inputs) graph += text(11, input);
        graph += text(12, value_info("output", 1, {})) + text(12, value_info("stateN", 1, {}));
        std::string model;
        wire::append_varint_field(model, 1, 8);  // IR version
        for (int i = 0; i < graph_count; ++i) model += text(7, graph);
        std::string opset;
        wire::append_varint_field(opset, 2, 16);
        model += text(8, opset);
        return model;
    }
};

TEST(MiniModelReduction, KeepsTheBranchTheRateSelects) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "reduction-test");
    for (const std::int64_t rate : {16000, 8000}) {
        const std::string reduced = reduce_silero_model(MiniModel{}.bytes(), rate, 4);
        Ort::Session session(env, reduced.data(), reduced.size(), Ort::SessionOptions{});
        std::array<float, 4> input{1, 2, 3, 4};
        std::array<float, 256> state{};
        state[0] = 5;
        const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<std::int64_t, 2> input_shape{1, 4};
        const std::array<std::int64_t, 3> state_shape{2, 1, 128};
        std::array<Ort::Value, 2> inputs{
            Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), input_shape.data(), 2),
            Ort::Value::CreateTensor<float>(memory, state.data(), state.size(), state_shape.data(), 3)};
        const std::array<const char*, 2> input_names{"input", "state"};
        const std::array<const char*, 2> output_names{"output", "stateN"};
        auto outputs = session.Run(Ort::RunOptions{}, input_names.data(), inputs.data(), 2, output_names.data(), 2);
        const float sign = rate == 16000 ? 1.0f : -1.0f;
        EXPECT_EQ(outputs[0].GetTensorData<float>()[3], sign * 4) << rate;
        EXPECT_EQ(outputs[1].GetTensorData<float>()[0], sign * 5) << rate;
    }
}

struct Variant {
    const char* name;
    std::function<void(MiniModel&)> change;  // nothing: the bytes come from `bytes` instead
    std::string expected_message;
    std::optional<std::string> bytes = std::nullopt;
};

class MiniModelVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(MiniModelVariant, IsRefusedWithWhatDiffers) {
    MiniModel model;
    if (GetParam().change) GetParam().change(model);
    const std::string bytes = GetParam().bytes.value_or(model.bytes());
    try {
        reduce_silero_model(bytes, 16000, 576);
        FAIL() << "reduced a model that is not laid out as expected";
    } catch (const ModelReductionError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected_message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MiniModelVariant,
    ::testing::Values(
        Variant{"NotAModel", nullptr, "damaged model", "\x0a\xff\xff"},
        Variant{"NoGraph", nullptr, "expected one graph, found 0", std::string("\x08\x08", 2)},
        Variant{"TwoGraphs", [](MiniModel& m) { m.graph_count = 2; }, "expected one graph, found 2"},
        Variant{"NoIf", [](MiniModel& m) { m.if_count = 0; }, "found 0"},
        Variant{"TwoIfs", [](MiniModel& m) { m.if_count = 2; }, "found 2"},
        Variant{"ConditionIsNotEquality", [](MiniModel& m) { m.condition_op = "Greater"; }, "does not test sr"},
        Variant{"RateConstantIsAFloat",
                [](MiniModel& m) {
                    std::string tensor;
                    wire::append_varint_field(tensor, 2, 1);  // FLOAT
                    tensor += text(9, std::string(4, '\0'));
                    m.constant_tensor = tensor;
                },
                "the sample-rate constant"},
        Variant{"RateConstantHasTwoValues",
                [](MiniModel& m) { m.constant_tensor += int64_tensor(8000).substr(2); },
                "not a single int64"},
        Variant{"RateUsedElsewhere", [](MiniModel& m) { m.main_nodes.push_back(node("Identity", {"sr"}, {"x"})); },
                "sr is used beyond"},
        Variant{"ChosenBranchReadsTheRate",
                [](MiniModel& m) { m.then_nodes.push_back(node("Identity", {"sr"}, {"y"})); },
                "reads sr itself"},
        Variant{"ChosenBranchMissing", [](MiniModel& m) { m.has_then_branch = false; }, "has no then_branch"},
        Variant{"ChosenBranchGivesOneResult", [](MiniModel& m) { m.then_outputs.pop_back(); },
                "results do not match"},
        Variant{"ExtraInput", [](MiniModel& m) { m.inputs.push_back(value_info("extra", 1, {1})); },
                "unexpected graph input extra"},
        Variant{"NoStateInput", [](MiniModel& m) { m.inputs.erase(m.inputs.begin() + 1); },
                "inputs are not input, sr and state"},
        Variant{"InputIsNotFloat", [](MiniModel& m) { m.inputs[0] = value_info("input", 6, {-1, -1}); },
                "input input is not a float tensor"},
        Variant{"InputOfOtherRank", [](MiniModel& m) { m.inputs[0] = value_info("input", 1, {-1, -1, -1}); },
                "input input is not a float tensor of rank 2"},
        Variant{"InputOfOtherFixedLength", [](MiniModel& m) { m.inputs[0] = value_info("input", 1, {1, 512}); },
                "input input is not a float tensor"},
        Variant{"StateOfOtherWidth", [](MiniModel& m) { m.inputs[1] = value_info("state", 1, {2, -1, 64}); },
                "input state is not a float tensor of rank 3"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory
