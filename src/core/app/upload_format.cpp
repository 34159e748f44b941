#include "core/app/upload_format.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/audio/flac_codec.h"
#include "core/audio/wav_encoder.h"
#include "core/util/log_line.h"

namespace quillory {
namespace {

bool mentions_flac(std::string_view text) {
    constexpr std::string_view FLAC = "flac";
    const auto match = std::search(text.begin(), text.end(), FLAC.begin(), FLAC.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return match != text.end();
}

}  // namespace

bool refuses_flac(const ServiceResult& reply) {
    return reply.status == 400 && reply.error && mentions_flac(*reply.error);
}

std::vector<std::uint8_t> UploadFormat::encode(std::span<const float> clip) const {
    return _flac_refused.load() ? _audio_to_wav(clip) : _audio_to_flac(clip);
}

ServiceResult UploadFormat::transcribe(const GroqDirect& groq, std::vector<std::uint8_t>& audio,
                                       const std::string& api_key, const std::optional<std::string>& prompt) const {
    ServiceResult reply = groq.transcribe_with_groq(audio, api_key, std::nullopt, std::nullopt, prompt);
    if (!is_flac(audio) || !refuses_flac(reply)) return reply;

    if (!_flac_refused.exchange(true)) log_line("[Debug] The transcription service refused FLAC; sending WAV from now on");
    audio = _pcm16_to_wav(_flac_to_pcm16(audio));
    return groq.transcribe_with_groq(audio, api_key, std::nullopt, std::nullopt, prompt);
}

}  // namespace quillory
