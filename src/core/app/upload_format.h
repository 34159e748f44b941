#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/services/groq_direct.h"

namespace quillory {

// The form in which recordings go to the transcription service: FLAC (the same samples in
// about half the bytes) until the service refuses it, then WAV for the rest of the session.
// One instance serves the whole session; any thread may use it.
class UploadFormat {
public:
    // The clip in the form the service currently takes.
    std::vector<std::uint8_t> encode(std::span<const float> clip) const;

    // Sends `audio` (FLAC or WAV) for transcription. When the service answers a FLAC upload
    // with a 400 that names the format, the choice of WAV is remembered, `audio` becomes the
    // same samples as WAV, and that is sent once more. `audio` ends as what was sent last,
    // which is what a retry should send.
    // `prompt` goes along with every upload (see GroqDirect::transcribe_with_groq).
    ServiceResult transcribe(const GroqDirect& groq, std::vector<std::uint8_t>& audio, const std::string& api_key,
                             const std::optional<std::string>& prompt = std::nullopt) const;

    bool flac_refused() const { return _flac_refused.load(); }

private:
    mutable std::atomic<bool> _flac_refused{false};
};

// Whether a failed transcription reply says the service cannot take FLAC: status 400 and a
// body that names the format.
bool refuses_flac(const ServiceResult& reply);

}  // namespace quillory
