#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillory {

// The model is not laid out as the published Silero VAD network; the text says what differs.
class ModelReductionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The published Silero VAD model takes the sample rate as an input `sr` and picks its 8 kHz
// or its 16 kHz network with an `If` on `sr == constant`; the two networks are the `If`'s
// branches and read `input` and `state` from the main graph. ONNX Runtime runs that `If`, and
// the shape tests nested in the branch, on every evaluation.
//
// Returns the model (serialised ONNX) with the branch that `sample_rate` selects as the whole
// graph: no `sr` input, no `If`, the branch's nodes and weights moved into the main graph and
// its results renamed to the model's outputs by Identity nodes (which the runtime removes),
// `input` declared as [1, input_samples] and `state` as [2, 1, 128]. With every shape known
// the runtime settles the remaining tests once, at load, and the unused network is never
// loaded. The computation of the chosen branch is unchanged node for node.
//
// Reads only the fields it needs and copies the others byte for byte. Throws
// ModelReductionError when the bytes are not a well-formed model or the graph is not laid
// out as described (inputs other than input, sr and state; not exactly one `If`; a
// condition other than `Equal(sr, integer constant)`; `sr` or the condition used elsewhere).
std::string reduce_silero_model(std::string_view model, std::int64_t sample_rate, std::int64_t input_samples);

}  // namespace quillory
