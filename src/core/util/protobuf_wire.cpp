#include "core/util/protobuf_wire.h"

namespace quillory::protobuf {
namespace {

constexpr std::size_t MAX_VARINT_BYTES = 10;
constexpr std::uint64_t MAX_FIELD_NUMBER = (1U << 29U) - 1;

class Reader {
public:
    explicit Reader(std::string_view bytes) : _bytes(bytes) {}

    bool at_end() const { return _offset == _bytes.size(); }
    std::size_t offset() const { return _offset; }

    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < MAX_VARINT_BYTES; ++i) {
            if (at_end()) throw WireError(_where("varint runs past the end"));
            const auto byte = static_cast<std::uint8_t>(_bytes[_offset++]);
            value |= static_cast<std::uint64_t>(byte & 0x7FU) << (7 * i);
            if ((byte & 0x80U) == 0) return value;
        }
        throw WireError(_where("varint longer than ten bytes"));
    }

    std::string_view take(std::uint64_t count, const char* what) {
        if (count > _bytes.size() - _offset) throw WireError(_where(std::string(what) + " runs past the end"));
        const auto taken = _bytes.substr(_offset, static_cast<std::size_t>(count));
        _offset += static_cast<std::size_t>(count);
        return taken;
    }

    std::uint64_t little_endian(std::size_t count, const char* what) {
        const auto bytes = take(count, what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
        return value;
    }

private:
    std::string _where(const std::string& problem) const {
        return problem + " at byte " + std::to_string(_offset) + " of " + std::to_string(_bytes.size());
    }

    std::string_view _bytes;
    std::size_t _offset = 0;
};

}  // namespace

std::vector<Field> parse_fields(std::string_view message) {
    std::vector<Field> fields;
    Reader reader(message);
    while (!reader.at_end()) {
        const std::size_t start = reader.offset();
        const std::uint64_t key = reader.varint();
        const std::uint64_t number = key >> 3U;
        if (number == 0 || number > MAX_FIELD_NUMBER)
            throw WireError("field number " + std::to_string(number) + " out of range at byte " + std::to_string(start));
        Field field;
        field.number = static_cast<std::uint32_t>(number);
        switch (key & 7U) {
            case 0:
                field.type = WireType::VARINT;
                field.number_value = reader.varint();
                break;
            case 1:
                field.type = WireType::FIXED64;
                field.number_value = reader.little_endian(8, "fixed64 value");
                break;
            case 2:
                field.type = WireType::LENGTH_DELIMITED;
                field.bytes = reader.take(reader.varint(), "length-delimited field");
                break;
            case 5:
                field.type = WireType::FIXED32;
                field.number_value = reader.little_endian(4, "fixed32 value");
                break;
            default:
                throw WireError("unsupported wire type " + std::to_string(key & 7U) + " at byte " +
                                std::to_string(start));
        }
        field.encoded = message.substr(start, reader.offset() - start);
        fields.push_back(field);
    }
    return fields;
}

std::vector<std::uint64_t> parse_packed_varints(std::string_view payload) {
    std::vector<std::uint64_t> values;
    Reader reader(payload);
    while (!reader.at_end()) values.push_back(reader.varint());
    return values;
}

void append_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80U) {
        out.push_back(static_cast<char>((value & 0x7FU) | 0x80U));
        value >>= 7U;
    }
    out.push_back(static_cast<char>(value));
}

void append_varint_field(std::string& out, std::uint32_t number, std::uint64_t value) {
    append_varint(out, static_cast<std::uint64_t>(number) << 3U);
    append_varint(out, value);
}

void append_bytes_field(std::string& out, std::uint32_t number, std::string_view payload) {
    append_varint(out, (static_cast<std::uint64_t>(number) << 3U) | 2U);
    append_varint(out, payload.size());
    out.append(payload);
}

}  // namespace quillory::protobuf
