#include "fakes/fake_recorder.h"

namespace quillory::test {

void FakeRecorder::start_listening() {
    ++listen_calls;
    if (fail_on_listen) fail_on_listen();
}

void FakeRecorder::start() {
    ++start_calls;
    if (fail_on_start) fail_on_start();
    capturing = true;
}

std::optional<AudioClip> FakeRecorder::stop() {
    ++stop_calls;
    capturing = false;
    if (next_clip.empty()) return std::nullopt;
    AudioClip clip = next_clip;
    if (on_recording_complete) on_recording_complete(clip);
    if (fail_after_delivery) fail_after_delivery();
    return clip;
}

}  // namespace quillory::test
