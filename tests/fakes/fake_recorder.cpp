#include "fakes/fake_recorder.h"

namespace quillory::test {

void FakeRecorder::_open(bool rolling) {
    if (fail_on_listen) fail_on_listen();
    listening = true;
    _rolling = rolling;
    ++opens;
}

void FakeRecorder::start_listening() {
    ++listen_calls;
    if (!listening) _open(true);
}

void FakeRecorder::open_for_press(Clock::time_point pressed_at) {
    if (listening) return;
    _open(false);
    press_opens.push_back(pressed_at);
}

void FakeRecorder::stop_listening() {
    if (capturing || !listening) return;
    if (on_stop_listening) on_stop_listening();
    listening = false;
    ++closes;
}

void FakeRecorder::start() {
    ++start_calls;
    if (fail_on_start) fail_on_start();
    if (!listening) _open(false);
    pre_roll.push_back(_rolling);
    capturing = true;
    std::lock_guard lock(_parts_lock);
    _cut_recording = cutting ? recording_id() : 0;
    _cut_clip = cutting ? next_clip : AudioClip{};
    _cuts.clear();
}

void FakeRecorder::cut_at(std::size_t position) {
    std::lock_guard lock(_parts_lock);
    _cuts.push_back(position);
}

std::optional<AudioClip> FakeRecorder::take_part(std::uint64_t id, std::size_t from) const {
    std::lock_guard lock(_parts_lock);
    if (id == 0 || id != _cut_recording || _cuts.empty() || _cuts.back() <= from || _cuts.back() > _cut_clip.size())
        return std::nullopt;
    return AudioClip(_cut_clip.begin() + static_cast<std::ptrdiff_t>(from),
                     _cut_clip.begin() + static_cast<std::ptrdiff_t>(_cuts.back()));
}

std::optional<AudioClip> FakeRecorder::stop() {
    ++stop_calls;
    capturing = false;
    {
        std::lock_guard lock(_parts_lock);
        _cut_recording = 0;
    }
    // The stream closes; it opens again (its pre-roll carried on) only when listening
    // between recordings.
    listening = false;
    ++closes;
    std::optional<AudioClip> clip;
    if (!next_clip.empty()) {
        clip = next_clip;
        if (on_recording_complete) on_recording_complete(*clip);
    }
    if (listen_between) {
        ++listen_calls;
        _open(true);
    }
    if (clip && fail_after_delivery) fail_after_delivery();
    return clip;
}

}  // namespace quillory::test
