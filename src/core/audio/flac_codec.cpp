#include "core/audio/flac_codec.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/audio/audio_constants.h"
#include "core/audio/pcm16.h"

namespace quillory {
namespace {

// Level 5 is libFLAC's default: nearly all the gain of the slower levels for speech, and a
// 120 s clip encodes in a few tens of milliseconds.
constexpr unsigned COMPRESSION_LEVEL = 5;
constexpr std::size_t CHUNK = 4096;

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

// The file being written: libFLAC seeks back at the end to fill in the stream header.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count,
                                           unsigned, unsigned, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const std::size_t end = file->position + count;
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, count);
    file->position = end;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_to(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    if (offset > file->bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    file->position = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_position(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user) {
    *offset = static_cast<const MemoryFile*>(user)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct DecodedStream {
    std::span<const std::uint8_t> input;
    std::size_t read = 0;
    std::vector<std::int16_t> samples;
    FLAC__uint64 announced_samples = 0;  // from the stream header; 0 when unknown
    std::string failure;
};

FLAC__StreamDecoderReadStatus read_bytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* count, void* user) {
    auto* stream = static_cast<DecodedStream*>(user);
    const std::size_t left = stream->input.size() - stream->read;
    if (left == 0) {
        *count = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    *count = std::min(*count, left);
    std::memcpy(buffer, stream->input.data() + stream->read, *count);
    stream->read += *count;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus take_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* user) {
    auto* stream = static_cast<DecodedStream*>(user);
    if (frame->header.channels != 1 || frame->header.bits_per_sample != 16) {
        stream->failure = "not a mono 16-bit FLAC file";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const FLAC__int32* samples = channels[0];
    for (unsigned i = 0; i < frame->header.blocksize; ++i) stream->samples.push_back(static_cast<std::int16_t>(samples[i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void take_header(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* user) {
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        static_cast<DecodedStream*>(user)->announced_samples = metadata->data.stream_info.total_samples;
    }
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    auto* stream = static_cast<DecodedStream*>(user);
    if (stream->failure.empty()) stream->failure = FLAC__StreamDecoderErrorStatusString[status];
}

}  // namespace

std::vector<std::uint8_t> _audio_to_flac(std::span<const float> clip) {
    const std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder) throw std::runtime_error("Could not create the FLAC encoder");
    FLAC__StreamEncoder* e = encoder.get();
    FLAC__stream_encoder_set_channels(e, 1);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, static_cast<unsigned>(SAMPLE_RATE));
    FLAC__stream_encoder_set_compression_level(e, COMPRESSION_LEVEL);
    FLAC__stream_encoder_set_total_samples_estimate(e, clip.size());

    MemoryFile file;
    file.bytes.reserve(clip.size() + 1024);  // about half the WAV form's size, usually less
    if (FLAC__stream_encoder_init_stream(e, &write_bytes, &seek_to, &tell_position, nullptr, &file) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        throw std::runtime_error("Could not start the FLAC encoder");
    }
    std::array<FLAC__int32, CHUNK> chunk;
    for (std::size_t start = 0; start < clip.size(); start += CHUNK) {
        const std::size_t count = std::min(CHUNK, clip.size() - start);
        for (std::size_t i = 0; i < count; ++i) chunk[i] = to_pcm16(clip[start + i]);
        if (!FLAC__stream_encoder_process_interleaved(e, chunk.data(), static_cast<unsigned>(count))) {
            throw std::runtime_error(std::string("FLAC encoding failed: ") +
                                     FLAC__stream_encoder_get_resolved_state_string(e));
        }
    }
    if (!FLAC__stream_encoder_finish(e)) {
        throw std::runtime_error(std::string("FLAC encoding failed: ") + FLAC__stream_encoder_get_resolved_state_string(e));
    }
    return std::move(file.bytes);
}

std::vector<std::int16_t> _flac_to_pcm16(std::span<const std::uint8_t> flac) {
    if (!is_flac(flac)) throw std::runtime_error("not a FLAC file");
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) throw std::runtime_error("Could not create the FLAC decoder");
    DecodedStream stream;
    stream.input = flac;
    FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
    if (FLAC__stream_decoder_init_stream(decoder.get(), &read_bytes, nullptr, nullptr, nullptr, nullptr, &take_frame,
                                         &take_header, &note_error, &stream) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        throw std::runtime_error("Could not start the FLAC decoder");
    }
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    const bool intact = FLAC__stream_decoder_finish(decoder.get());  // false when the MD5 signature differs
    const bool whole = stream.announced_samples == 0 || stream.announced_samples == stream.samples.size();
    if (!decoded || !stream.failure.empty() || !intact || !whole) {
        throw std::runtime_error("damaged FLAC file" + (stream.failure.empty() ? std::string() : ": " + stream.failure));
    }
    return std::move(stream.samples);
}

bool is_flac(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'f' && bytes[1] == 'L' && bytes[2] == 'a' && bytes[3] == 'C';
}

}  // namespace quillory
