#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The Protocol Buffers wire format at its lowest level: a message split into its fields and
// fields written back, with no schema. Enough to read and edit a few known fields of a
// message while copying every other field byte for byte.
namespace quillory::protobuf {

// The bytes are not a well-formed message; the text says what is wrong and where.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class WireType : std::uint8_t { VARINT = 0, FIXED64 = 1, LENGTH_DELIMITED = 2, FIXED32 = 5 };

struct Field {
    std::uint32_t number = 0;
    WireType type = WireType::VARINT;
    std::uint64_t number_value = 0;  // VARINT, FIXED64 and FIXED32 fields
    std::string_view bytes;          // a LENGTH_DELIMITED field's payload
    std::string_view encoded;        // the whole field as it stands in the message, key included
};

// The fields of one message in their order. Views point into `message`. Throws WireError
// when a key, a varint or a length runs past the end, a varint is longer than ten bytes, the
// field number is 0 or a wire type is unknown or a group (deprecated, never written here).
std::vector<Field> parse_fields(std::string_view message);

// Reads a payload of packed varints (a packed repeated integer field).
std::vector<std::uint64_t> parse_packed_varints(std::string_view payload);

void append_varint(std::string& out, std::uint64_t value);
void append_varint_field(std::string& out, std::uint32_t number, std::uint64_t value);
void append_bytes_field(std::string& out, std::uint32_t number, std::string_view payload);

}  // namespace quillory::protobuf
