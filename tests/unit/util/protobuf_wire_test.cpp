// The Protocol Buffers wire format reader and writer.
#include "core/util/protobuf_wire.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillory::protobuf {
namespace {

TEST(ProtobufWire, ReadsBackEveryKindOfFieldItWrites) {
    std::string message;
    // 150 needs two bytes: its low seven bits 0x16 with the continuation bit make 0x96, then 0x01
    // follows. The key is 1 << 3 with wire type 0, so 0x08.
    append_varint_field(message, 1, 150);
    append_bytes_field(message, 2, "testing");
    append_varint_field(message, 536870911, std::numeric_limits<std::uint64_t>::max());  // largest number
    append_bytes_field(message, 4, "");
    message += std::string("\x29\x01\x02\x03\x04\x05\x06\x07\x08", 9);  // field 5, fixed64
    // The explicit length keeps the zero bytes, where a plain literal would end at the first one.
    // The key 0x35 is 6 << 3 with wire type 5.
    message += std::string("\x35\x0a\x00\x00\x00", 5);                  // field 6, fixed32

    const auto fields = parse_fields(message);
    // Stops the test on a wrong count, as the lines below index up to fields[5].
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0].number, 1u);
    EXPECT_EQ(fields[0].type, WireType::VARINT);
    EXPECT_EQ(fields[0].number_value, 150u);
    EXPECT_EQ(fields[0].encoded, std::string_view("\x08\x96\x01", 3));
    EXPECT_EQ(fields[1].type, WireType::LENGTH_DELIMITED);
    EXPECT_EQ(fields[1].bytes, "testing");
    EXPECT_EQ(fields[2].number, 536870911u);
    EXPECT_EQ(fields[2].number_value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(fields[3].bytes, "");
    EXPECT_EQ(fields[4].type, WireType::FIXED64);
    // Fixed-width values are little-endian, so the first byte 01 ends up lowest.
    EXPECT_EQ(fields[4].number_value, 0x0807060504030201u);
    EXPECT_EQ(fields[5].type, WireType::FIXED32);
    EXPECT_EQ(fields[5].number_value, 10u);

    // Each encoded piece spans key, any length and value, so joining the pieces in order must
    // rebuild the message byte for byte.
    std::string copied;
    for (const auto& field : fields) copied += field.encoded;
    EXPECT_EQ(copied, message);
}

TEST(ProtobufWire, ReadsPackedVarints) {
    std::string payload;
    for (const std::uint64_t value : {0ULL, 1ULL, 300ULL, 1ULL << 40U}) append_varint(payload, value);
    EXPECT_EQ(parse_packed_varints(payload), (std::vector<std::uint64_t>{0, 1, 300, 1ULL << 40U}));
    // 0x96 has its continuation bit set, but no byte follows.
    EXPECT_THROW(parse_packed_varints("\x96"), WireError);
}

struct Malformed {
    const char* name;
    std::string bytes;
};

class MalformedMessage : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedMessage, IsRefused) { EXPECT_THROW(parse_fields(GetParam().bytes), WireError); }

// HugeLength announces 2^63 - 1 bytes, so a bounds check that adds the length to a position could
// overflow. FieldNumberTooLarge has the key 2^32, which is field 2^29, one above the largest
// allowed. FieldNumberZero needs an explicit length because it starts with a zero byte. The last
// three keys carry field 1 with wire types 3, 4 and 6. Literals are split before "abc" so that the
// hex escape ends there.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMessage,
    ::testing::Values(Malformed{"KeyCutShort", "\x80"}, Malformed{"VarintValueCutShort", "\x08\x96"},
                      Malformed{"VarintOfElevenBytes", "\x08" + std::string(10, '\xff') + "\x01"},
                      Malformed{"LengthPastTheEnd", "\x12\x05" "abc"},
                      Malformed{"HugeLength", "\x12\xff\xff\xff\xff\xff\xff\xff\xff\x7f" "abc"},
                      Malformed{"Fixed64CutShort", "\x09\x01\x02"}, Malformed{"Fixed32CutShort", "\x0d\x01"},
                      Malformed{"FieldNumberZero", std::string("\x00\x01", 2)},
                      Malformed{"FieldNumberTooLarge", "\x80\x80\x80\x80\x10\x01"},
                      Malformed{"StartGroup", "\x0b"}, Malformed{"EndGroup", "\x0c"},
                      Malformed{"UnknownWireType", "\x0e"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::protobuf
