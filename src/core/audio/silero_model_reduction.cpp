/*
 * Rewrites an ONNX model whose main graph picks one of two networks by testing `sr`, so that only
 * the network for the given sample rate is left. `reduce_silero_model` finds the graph;
 * `reduced_graph` locates the `If` and its test, puts the selected branch's nodes in its place,
 * drops `sr` and fixes the shapes of the other inputs. Whatever else the model holds is passed on
 * byte for byte. Parsed fields, nodes and branches are views into the caller's `model`, which must
 * stay alive until the result is written. A model without the expected choice is refused with
 * ModelReductionError.
 */
#include "core/audio/silero_model_reduction.h"

#include "core/util/protobuf_wire.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace quillory {
namespace {

namespace wire = protobuf;
using wire::Field;
using wire::WireType;

// Field numbers of the ONNX messages read or written here (onnx.proto).
constexpr std::uint32_t MODEL_GRAPH = 7;
constexpr std::uint32_t GRAPH_NODE = 1;
constexpr std::uint32_t GRAPH_INITIALIZER = 5;
constexpr std::uint32_t GRAPH_INPUT = 11;
constexpr std::uint32_t GRAPH_OUTPUT = 12;
constexpr std::uint32_t GRAPH_SPARSE_INITIALIZER = 15;
constexpr std::uint32_t NODE_INPUT = 1;
constexpr std::uint32_t NODE_OUTPUT = 2;
constexpr std::uint32_t NODE_NAME = 3;
constexpr std::uint32_t NODE_OP_TYPE = 4;
constexpr std::uint32_t NODE_ATTRIBUTE = 5;
constexpr std::uint32_t NODE_DOMAIN = 7;
constexpr std::uint32_t ATTRIBUTE_NAME = 1;
constexpr std::uint32_t ATTRIBUTE_TENSOR = 5;
constexpr std::uint32_t ATTRIBUTE_GRAPH = 6;
constexpr std::uint32_t TENSOR_DIMS = 1;
constexpr std::uint32_t TENSOR_DATA_TYPE = 2;
constexpr std::uint32_t TENSOR_INT64_DATA = 7;
constexpr std::uint32_t TENSOR_RAW_DATA = 9;
constexpr std::uint32_t TENSOR_DATA_LOCATION = 14;
constexpr std::uint32_t VALUE_INFO_NAME = 1;
constexpr std::uint32_t VALUE_INFO_TYPE = 2;
constexpr std::uint32_t TYPE_TENSOR = 1;
constexpr std::uint32_t TENSOR_TYPE_ELEM_TYPE = 1;
constexpr std::uint32_t TENSOR_TYPE_SHAPE = 2;
constexpr std::uint32_t SHAPE_DIM = 1;
constexpr std::uint32_t DIM_VALUE = 1;

// Element type codes of ONNX's TensorProto.DataType.
constexpr std::uint64_t ELEM_FLOAT = 1;
constexpr std::uint64_t ELEM_INT64 = 7;

// The shape written for the `state` input; a dimension the model already fixes has to agree with
// it.
constexpr std::array<std::int64_t, 3> STATE_DIMS{2, 1, 128};

// A message put together from views into the model and a few new fields, written out once
// its size is known: the weights (most of the file) are copied only into the result.
class Assembly {
public:
    // Keeps the view alone, so the bytes behind it must last until `write_to`.
    void append_view(std::string_view bytes) {
        _parts.push_back(bytes);
        _size += bytes.size();
    }

    // The views (and the new bytes' addresses) stay valid when the assembly is moved: a
    // deque's move keeps its elements where they are.
    void append_new(std::string bytes) {
        // A deque does not relocate its elements on push_back. In a vector that grows, short
        // strings, which keep their characters inside the string object, would move and leave
        // earlier views dangling.
        _new_bytes.push_back(std::move(bytes));
        append_view(_new_bytes.back());
    }

    // A length-delimited field whose payload stays in the model.
    void append_field_viewing(std::uint32_t number, std::string_view payload) {
        std::string header;
        // A protobuf tag is the field number shifted left by 3 with the wire type in the low bits,
        // and 2 means length-delimited: a graph node (1) gives 10, an initializer (5) gives 42.
        wire::append_varint(header, (static_cast<std::uint64_t>(number) << 3U) | 2U);
        wire::append_varint(header, payload.size());
        append_new(std::move(header));
        append_view(payload);
    }

    // A length-delimited field with a new payload.
    void append_field_owning(std::uint32_t number, std::string payload) {
        std::string field;
        wire::append_bytes_field(field, number, payload);
        append_new(std::move(field));
    }

    // Has to equal the number of bytes `write_to` appends, because it becomes the length prefix of
    // the graph in the new model.
    std::size_t size() const { return _size; }

    void write_to(std::string& out) const {
        for (const auto part : _parts) out.append(part);
    }

private:
    std::deque<std::string> _new_bytes;
    std::vector<std::string_view> _parts;
    std::size_t _size = 0;
};

// Turns the parser's WireError into a ModelReductionError that names the damaged part by `what`.
std::vector<Field> fields_of(std::string_view message, const char* what) {
    try {
        return wire::parse_fields(message);
    } catch (const wire::WireError& e) {
        throw ModelReductionError(std::string("damaged ") + what + ": " + e.what());
    }
}

// Also serves nested messages and tensors, since protobuf gives them the same wire type as text.
// It checks that wire type and not the content.
std::string_view text_of(const Field& field, const char* what) {
    if (field.type != WireType::LENGTH_DELIMITED) throw ModelReductionError(std::string(what) + " is not text");
    return field.bytes;
}

struct Node {
    std::string_view encoded;  // the NodeProto itself
    std::string_view op_type;
    std::string_view domain;
    std::vector<std::string_view> inputs;
    std::vector<std::string_view> outputs;
    std::vector<std::string_view> attributes;  // AttributeProto messages
};

// Inputs and outputs are collected in file order, because in ONNX their position gives them their
// role. A missing type or domain leaves an empty view.
Node read_node(std::string_view encoded) {
    Node node;
    node.encoded = encoded;
    for (const auto& field : fields_of(encoded, "node")) {
        switch (field.number) {
            case NODE_INPUT: node.inputs.push_back(text_of(field, "a node input")); break;
            case NODE_OUTPUT: node.outputs.push_back(text_of(field, "a node output")); break;
            case NODE_OP_TYPE: node.op_type = text_of(field, "a node type"); break;
            case NODE_DOMAIN: node.domain = text_of(field, "a node domain"); break;
            case NODE_ATTRIBUTE: node.attributes.push_back(text_of(field, "a node attribute")); break;
            default: break;
        }
    }
    return node;
}

// ONNX treats an empty domain and `ai.onnx` as the same standard operator set; an operator of the
// same name from another domain must not match.
bool is_standard_op(const Node& node, std::string_view op_type) {
    return node.op_type == op_type && (node.domain.empty() || node.domain == "ai.onnx");
}

bool uses(const Node& node, std::string_view value) {
    return std::find(node.inputs.begin(), node.inputs.end(), value) != node.inputs.end();
}

// The payload of field `number` (a tensor or a graph) of the attribute called `name`.
std::optional<std::string_view> attribute_payload(const Node& node, std::string_view name, std::uint32_t number) {
    // Name and payload may come in either order inside an attribute, so all its fields are read
    // before deciding. An attribute with the right name but no such payload gives nullopt, just
    // like a missing one.
    for (const auto attribute : node.attributes) {
        std::optional<std::string_view> payload;
        bool named = false;
        for (const auto& field : fields_of(attribute, "attribute")) {
            if (field.number == ATTRIBUTE_NAME) named = text_of(field, "an attribute name") == name;
            if (field.number == number && field.type == WireType::LENGTH_DELIMITED) payload = field.bytes;
        }
        if (named) return payload;
    }
    return std::nullopt;
}

// The value of a one-element int64 tensor held in the model itself.
std::int64_t single_int64(std::string_view tensor) {
    // ONNX keeps int64 values either in int64_data or as raw bytes. Both forms feed `values`, so a
    // tensor that fills in both, or neither, fails the size check at the end.
    std::optional<std::uint64_t> data_type;
    std::vector<std::uint64_t> values;
    // A scalar has no dimensions and so stays true, as does a shape of [1, 1].
    bool one_element = true;  // until a dimension other than 1 shows up
    for (const auto& field : fields_of(tensor, "tensor")) {
        switch (field.number) {
            case TENSOR_DIMS:
                // Protobuf lets a repeated integer come one value per field or packed into a
                // single field, and a reader has to accept both.
                for (const auto dim : field.type == WireType::VARINT ? std::vector{field.number_value}
                                                                     : wire::parse_packed_varints(field.bytes))
                    one_element = one_element && dim == 1;
                break;
            case TENSOR_DATA_TYPE: data_type = field.number_value; break;
            case TENSOR_INT64_DATA:
                if (field.type == WireType::VARINT) {
                    values.push_back(field.number_value);
                } else {
                    const auto packed = wire::parse_packed_varints(field.bytes);
                    values.insert(values.end(), packed.begin(), packed.end());
                }
                break;
            case TENSOR_RAW_DATA: {
                if (field.type != WireType::LENGTH_DELIMITED || field.bytes.size() != 8)
                    throw ModelReductionError("the sample-rate constant's raw data is not one int64");
                // Raw data is little-endian, so the first byte is the lowest: 80 3E followed by
                // six zero bytes gives 0x3E80, which is 16000.
                std::uint64_t value = 0;
                for (std::size_t i = 0; i < 8; ++i)
                    value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(field.bytes[i])) << (8 * i);
                values.push_back(value);
                break;
            }
            case TENSOR_DATA_LOCATION:
                if (field.number_value != 0) throw ModelReductionError("the sample-rate constant is stored outside the model");
                break;
            default: break;
        }
    }
    // A tensor without a data type fails here too, as an empty optional is unequal to ELEM_INT64.
    if (data_type != ELEM_INT64 || !one_element || values.size() != 1)
        throw ModelReductionError("the sample-rate constant is not a single int64");
    return static_cast<std::int64_t>(values.front());
}

// Serves branch outputs as well as graph inputs. A graph input without a name comes back empty,
// and `reduced_graph` then refuses it as unexpected.
std::string name_of_value_info(std::string_view value_info) {
    for (const auto& field : fields_of(value_info, "graph input"))
        if (field.number == VALUE_INFO_NAME) return std::string(text_of(field, "a graph input name"));
    return {};
}

// Rewrites a float tensor input so that its shape is `dims`; a dimension the model already
// fixes must agree, and the rank must match.
std::string fixed_float_input(std::string_view value_info, std::string_view name, std::span<const std::int64_t> dims) {
    const std::string problem = "input " + std::string(name) + " is not a float tensor of rank " +
                                std::to_string(dims.size()) + " the detector can feed";
    // Unwraps the value's type down to its tensor type. A sequence, a map or any other kind leaves
    // `tensor_type` empty and is refused.
    std::optional<std::string_view> type;
    for (const auto& field : fields_of(value_info, "graph input"))
        if (field.number == VALUE_INFO_TYPE && field.type == WireType::LENGTH_DELIMITED) type = field.bytes;
    std::optional<std::string_view> tensor_type;
    if (type)
        for (const auto& field : fields_of(*type, "input type"))
            if (field.number == TYPE_TENSOR && field.type == WireType::LENGTH_DELIMITED) tensor_type = field.bytes;
    if (!tensor_type) throw ModelReductionError(problem);
    std::optional<std::uint64_t> elem_type;
    std::optional<std::string_view> shape;
    for (const auto& field : fields_of(*tensor_type, "input type")) {
        if (field.number == TENSOR_TYPE_ELEM_TYPE && field.type == WireType::VARINT) elem_type = field.number_value;
        if (field.number == TENSOR_TYPE_SHAPE && field.type == WireType::LENGTH_DELIMITED) shape = field.bytes;
    }
    // Without a shape the rank is unknown and cannot be compared with `dims`, so that is refused
    // as well.
    if (elem_type != ELEM_FLOAT || !shape) throw ModelReductionError(problem);
    std::size_t rank = 0;
    for (const auto& dim : fields_of(*shape, "input shape")) {
        if (dim.number != SHAPE_DIM) continue;
        // The rank is tested before `dims[rank]` is read below, which keeps the index in range
        // when the model has too many dimensions. A symbolic dimension carries no DIM_VALUE and
        // passes: for dims of [1, 512], a model shape of [batch, 512] is accepted and [1, 256] is
        // not.
        if (rank == dims.size() || dim.type != WireType::LENGTH_DELIMITED) throw ModelReductionError(problem);
        for (const auto& field : fields_of(dim.bytes, "input dimension"))
            if (field.number == DIM_VALUE && field.number_value != static_cast<std::uint64_t>(dims[rank]))
                throw ModelReductionError(problem);
        ++rank;
    }
    if (rank != dims.size()) throw ModelReductionError(problem);

    // Built from the inside out, since each enclosing message needs the finished payload for its
    // length. Only the name, element type and shape are written; symbolic dimension names and
    // documentation are left behind.
    std::string new_shape;
    for (const auto size : dims) {
        std::string dimension;
        wire::append_varint_field(dimension, DIM_VALUE, static_cast<std::uint64_t>(size));
        wire::append_bytes_field(new_shape, SHAPE_DIM, dimension);
    }
    std::string new_tensor_type;
    wire::append_varint_field(new_tensor_type, TENSOR_TYPE_ELEM_TYPE, ELEM_FLOAT);
    wire::append_bytes_field(new_tensor_type, TENSOR_TYPE_SHAPE, new_shape);
    std::string new_type;
    wire::append_bytes_field(new_type, TYPE_TENSOR, new_tensor_type);
    std::string result;
    wire::append_bytes_field(result, VALUE_INFO_NAME, name);
    wire::append_bytes_field(result, VALUE_INFO_TYPE, new_type);
    return result;
}

// The main graph's nodes that make the choice: `If(Equal(sr, Constant))`, and the branch the
// sample rate selects.
struct RateChoice {
    std::size_t constant = 0;  // indexes into the main graph's nodes
    std::size_t equal = 0;
    std::size_t choice = 0;
    std::string_view branch;  // the selected GraphProto
};

// Returns `nodes.size()` when no node makes the value, as for a graph input or an initializer, so
// callers must test for that before indexing.
std::size_t producer_of(const std::vector<Node>& nodes, std::string_view value) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (std::find(nodes[i].outputs.begin(), nodes[i].outputs.end(), value) != nodes[i].outputs.end()) return i;
    return nodes.size();
}

// Walks backward from the `If`: its condition leads to the `Equal`, and the operand of the `Equal`
// that is not `sr` leads to the `Constant`, whose value decides the branch.
RateChoice find_rate_choice(const std::vector<Node>& nodes, std::int64_t sample_rate) {
    RateChoice found;
    // With two of them it would be unclear which one picks the network. The count also guarantees
    // that the search below finds a node.
    const auto if_count = std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return is_standard_op(n, "If"); });
    if (if_count != 1)
        throw ModelReductionError("expected one If choosing the network by sample rate, found " + std::to_string(if_count));
    found.choice = static_cast<std::size_t>(
        std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return is_standard_op(n, "If"); }) - nodes.begin());
    const Node& choice = nodes[found.choice];
    const char* not_rate = "the If does not test sr against a constant";
    if (choice.inputs.size() != 1) throw ModelReductionError(not_rate);
    found.equal = producer_of(nodes, choice.inputs[0]);
    if (found.equal == nodes.size() || !is_standard_op(nodes[found.equal], "Equal")) throw ModelReductionError(not_rate);
    const Node& equal = nodes[found.equal];
    if (equal.inputs.size() != 2 || equal.outputs.size() != 1) throw ModelReductionError(not_rate);
    // `sr` may stand on either side of the comparison. The next check refuses an `Equal` that does
    // not read `sr` and one that compares it with itself.
    const std::string_view other = equal.inputs[0] == "sr" ? equal.inputs[1] : equal.inputs[0];
    if (!uses(equal, "sr") || other == "sr") throw ModelReductionError(not_rate);
    found.constant = producer_of(nodes, other);
    if (found.constant == nodes.size() || !is_standard_op(nodes[found.constant], "Constant") ||
        nodes[found.constant].outputs.size() != 1)
        throw ModelReductionError(not_rate);
    const auto value = attribute_payload(nodes[found.constant], "value", ATTRIBUTE_TENSOR);
    if (!value) throw ModelReductionError(not_rate);
    // With a constant of 16000, a sample rate of 16000 takes `then_branch` and any other number
    // takes `else_branch`, so an unsupported rate is not noticed here.
    const char* branch_name = single_int64(*value) == sample_rate ? "then_branch" : "else_branch";
    const auto branch = attribute_payload(choice, branch_name, ATTRIBUTE_GRAPH);
    if (!branch) throw ModelReductionError(std::string("the If has no ") + branch_name);
    found.branch = *branch;

    // The choice's parts must serve nothing else, as they are dropped.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The `Equal` is the one node allowed to read `sr` and the constant, and the `If` the one
        // allowed to read the test's result.
        if (i == found.equal) continue;
        if (uses(nodes[i], "sr")) throw ModelReductionError("sr is used beyond the choice of network");
        if (i != found.choice && uses(nodes[i], equal.outputs[0]))
            throw ModelReductionError("the sample-rate test is used beyond the choice of network");
        if (uses(nodes[i], nodes[found.constant].outputs[0]))
            throw ModelReductionError("the sample-rate constant is used beyond the choice of network");
    }
    return found;
}

// What is kept of a branch once it is inlined. The output names are matched by position with those
// of the `If`.
struct Branch {
    std::vector<std::string_view> nodes;         // NodeProto messages, in order
    std::vector<std::string_view> initializers;  // TensorProto messages
    std::vector<std::string> outputs;            // names
};

Branch read_branch(std::string_view graph) {
    Branch branch;
    for (const auto& field : fields_of(graph, "branch")) {
        switch (field.number) {
            // Order matters: ONNX requires a node to come after the nodes whose results it reads.
            case GRAPH_NODE: branch.nodes.push_back(text_of(field, "a branch node")); break;
            case GRAPH_INITIALIZER: branch.initializers.push_back(text_of(field, "a branch weight")); break;
            case GRAPH_OUTPUT: branch.outputs.push_back(name_of_value_info(text_of(field, "a branch output"))); break;
            // Falling through to the default case would drop these weights silently and leave
            // their readers without input.
            case GRAPH_SPARSE_INITIALIZER: throw ModelReductionError("the branch holds sparse weights");
            default: break;  // name, documentation, value types: not needed once inlined
        }
    }
    // `sr` is removed from the graph's inputs, so a node still reading it would have no source for
    // the value.
    for (const auto node : branch.nodes)
        if (uses(read_node(node), "sr")) throw ModelReductionError("the chosen network reads sr itself");
    return branch;
}

// Passes a branch result on under the name the `If` gave it, so that later nodes and graph outputs
// reading that name need no change. No domain is written, which means the standard operator set.
std::string identity_node(std::string_view from, std::string_view to) {
    std::string node;
    wire::append_bytes_field(node, NODE_INPUT, from);
    wire::append_bytes_field(node, NODE_OUTPUT, to);
    wire::append_bytes_field(node, NODE_NAME, std::string(to) + "_from_chosen_branch");
    wire::append_bytes_field(node, NODE_OP_TYPE, "Identity");
    return node;
}

// The graph's parts, in order, viewing `graph` where they are unchanged.
Assembly reduced_graph(std::string_view graph, std::int64_t sample_rate, std::int64_t input_samples) {
    // The fields are gone through twice: first to read the nodes, since the choice must be known
    // before any part is emitted, then to emit the parts in their original order.
    const auto fields = fields_of(graph, "graph");
    std::vector<Node> nodes;
    for (const auto& field : fields)
        if (field.number == GRAPH_NODE) nodes.push_back(read_node(text_of(field, "a node")));
    const RateChoice choice = find_rate_choice(nodes, sample_rate);
    const Branch branch = read_branch(choice.branch);
    const auto& choice_outputs = nodes[choice.choice].outputs;
    // An `If` hands over its results by position, so output i of the branch becomes output i of
    // the `If`. Unequal counts would leave a result without a partner.
    if (branch.outputs.size() != choice_outputs.size())
        throw ModelReductionError("the chosen network's results do not match the If's");

    // With 512 input samples, `input` is given the shape [1, 512].
    const std::array<std::int64_t, 2> input_dims{1, input_samples};
    Assembly result;
    std::vector<std::string> inputs;
    // Counts node fields in the order in which `nodes` was filled, so the indexes held in `choice`
    // mean the same nodes here.
    std::size_t node_index = 0;
    for (const auto& field : fields) {
        if (field.number == GRAPH_NODE) {
            const std::size_t index = node_index++;
            // Both can go, as `find_rate_choice` has checked that no remaining node reads their
            // results.
            if (index == choice.constant || index == choice.equal) continue;
            if (index != choice.choice) {
                result.append_view(field.encoded);
                continue;
            }
            // The branch takes the exact place of the `If`, which keeps the order valid: outer
            // values it reads were made before this point, and readers of its results come after.
            for (const auto node : branch.nodes) result.append_field_viewing(GRAPH_NODE, node);
            // Where the names already agree no Identity is added; it would read and write the same
            // name, which ONNX does not allow.
            for (std::size_t i = 0; i < choice_outputs.size(); ++i)
                if (branch.outputs[i] != choice_outputs[i])
                    result.append_field_owning(GRAPH_NODE, identity_node(branch.outputs[i], choice_outputs[i]));
        } else if (field.number == GRAPH_INPUT) {
            const auto value_info = text_of(field, "a graph input");
            const std::string name = name_of_value_info(value_info);
            inputs.push_back(name);
            // `sr` is accepted but matches no case that writes, and that is how it leaves the
            // graph's inputs.
            if (name == "input")
                result.append_field_owning(GRAPH_INPUT, fixed_float_input(value_info, name, input_dims));
            else if (name == "state")
                result.append_field_owning(GRAPH_INPUT, fixed_float_input(value_info, name, STATE_DIMS));
            else if (name != "sr")
                throw ModelReductionError("unexpected graph input " + name);
        } else {
            // Graph outputs, the main graph's own weights and its other fields stay as they are.
            result.append_view(field.encoded);
        }
    }
    // Sorting makes the check independent of the inputs' order, and comparing whole lists catches
    // missing and repeated names: a second `state` gives four entries and fails.
    std::sort(inputs.begin(), inputs.end());
    if (inputs != std::vector<std::string>{"input", "sr", "state"})
        throw ModelReductionError("the graph's inputs are not input, sr and state");
    // Protobuf allows the entries of a repeated field to be scattered, so weights added at the end
    // join the main graph's own when the model is read.
    for (const auto initializer : branch.initializers) result.append_field_viewing(GRAPH_INITIALIZER, initializer);
    return result;
}

}  // namespace

std::string reduce_silero_model(std::string_view model, std::int64_t sample_rate, std::int64_t input_samples) {
    const auto fields = fields_of(model, "model");
    const auto graphs = std::count_if(fields.begin(), fields.end(), [](const Field& f) { return f.number == MODEL_GRAPH; });
    // A single graph is replaced below, so a model with none or several is refused before anything
    // is built.
    if (graphs != 1) throw ModelReductionError("expected one graph, found " + std::to_string(graphs));
    const auto graph_field = std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.number == MODEL_GRAPH; });
    const Assembly graph = reduced_graph(text_of(*graph_field, "the graph"), sample_rate, input_samples);
    std::string graph_header;
    // Field 7 with wire type 2 gives the tag 58. The length after it is that of the reduced graph,
    // which is why the graph is assembled first.
    wire::append_varint(graph_header, (static_cast<std::uint64_t>(MODEL_GRAPH) << 3U) | 2U);
    wire::append_varint(graph_header, graph.size());

    std::string result;
    // This is the exact final size, so the large buffer is not reallocated while the weights are
    // copied. A 1,000-byte model whose graph field takes 900, with a reduced graph of 400 and a
    // header of 3, needs 503.
    result.reserve(model.size() - graph_field->encoded.size() + graph_header.size() + graph.size());
    for (const auto& field : fields) {
        if (field.number != MODEL_GRAPH) {
            // Fields outside the graph keep their place and their encoding.
            result.append(field.encoded);
            continue;
        }
        result.append(graph_header);
        graph.write_to(result);
    }
    return result;
}

}  // namespace quillory
