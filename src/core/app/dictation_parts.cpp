#include "core/app/dictation_parts.h"

#include <utility>

#include "core/util/text.h"

namespace quillory {

std::string join_part_texts(std::span<const std::string> texts) {
    std::string joined;
    for (const auto& raw : texts) {
        const std::string text = text::trim(raw);
        if (text.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

void PartedTranscript::add(std::size_t end, std::string text) {
    _texts.push_back(std::move(text));
    _sent_until = end;
}

std::string PartedTranscript::previous_text() const { return _texts.empty() ? std::string() : _texts.back(); }

PartedTranscript::AtRelease PartedTranscript::at_release() const {
    return _texts.empty() || _failed ? AtRelease::whole_clip : AtRelease::rest;
}

DictationInParts::DictationInParts(PartSource take_part) : _take_part(std::move(take_part)) {}

void DictationInParts::finish(AudioClip clip) {
    {
        std::lock_guard lock(_lock);
        if (_state != State::recording) return;
        _state = State::finished;
        _clip = std::move(clip);
        _take_part = nullptr;
    }
    _ended.notify_all();
}

void DictationInParts::abandon() {
    {
        std::lock_guard lock(_lock);
        if (_state != State::recording) return;
        _state = State::abandoned;
        _take_part = nullptr;
    }
    _ended.notify_all();
}

DictationInParts::State DictationInParts::wait(std::chrono::milliseconds poll) {
    std::unique_lock lock(_lock);
    _ended.wait_for(lock, poll, [this] { return _state != State::recording; });
    return _state;
}

std::optional<AudioClip> DictationInParts::take_part(std::size_t from) {
    // Under the lock: the controller cannot end the dictation, and so cannot let the
    // recorder go, while the part is being copied.
    std::lock_guard lock(_lock);
    if (_state != State::recording || !_take_part) return std::nullopt;
    return _take_part(from);
}

AudioClip DictationInParts::take_clip() {
    std::lock_guard lock(_lock);
    return std::move(_clip);
}

}  // namespace quillory
