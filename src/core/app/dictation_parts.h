#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio/recorder.h"

namespace quillory {

// How often the worker of a dictation in parts looks for a part the recorder has cut.
inline constexpr std::chrono::milliseconds PART_POLL_INTERVAL{100};

// The texts of a dictation's parts as one text, in order: each trimmed, joined with single
// spaces, empty ones left out.
std::string join_part_texts(std::span<const std::string> texts);

// What the worker of a dictation in parts has sent so far, and what is left for the
// release. Every sample goes exactly once: each part begins where the last one ended.
class PartedTranscript {
public:
    enum class AtRelease {
        whole_clip,  // no part was sent, or one failed: the clip goes whole, as without parts
        rest,        // the clip after the parts sent, with the last part's text as context
    };

    // Where the next part begins: the samples of the clip sent so far.
    std::size_t sent_until() const { return _sent_until; }
    std::size_t count() const { return _texts.size(); }
    bool failed() const { return _failed; }
    // The part that ends at `end` came back as `text`.
    void add(std::size_t end, std::string text);
    // A part came back without text: nothing more is sent in parts.
    void fail() { _failed = true; }
    // The previous part's text, which the next part's prompt carries ("" before the first).
    std::string previous_text() const;
    std::string joined() const { return join_part_texts(_texts); }
    AtRelease at_release() const;

private:
    std::vector<std::string> _texts;
    std::size_t _sent_until = 0;
    bool _failed = false;
};

// One dictation whose parts are sent while it is recorded. The controller (main thread)
// makes it at the press and ends it: with the whole clip at the release, or without one
// (nothing recorded, a failure). A worker of its own waits on it, takes the parts the
// recorder cuts, and once it ends sends the rest.
class DictationInParts {
public:
    enum class State { recording, finished, abandoned };
    // Copies the recording's samples from `from` up to its latest cut, when there is one
    // beyond `from` (Recorder::take_part for this recording).
    using PartSource = std::function<std::optional<AudioClip>(std::size_t from)>;

    explicit DictationInParts(PartSource take_part);

    // Main thread. The first of the two counts; the recorder is not asked for parts after it.
    void finish(AudioClip clip);
    void abandon();

    // Worker. Returns once the dictation has ended or `poll` has passed.
    State wait(std::chrono::milliseconds poll);
    // Worker, while recording: the next part beginning at `from`, if the recorder has cut one.
    std::optional<AudioClip> take_part(std::size_t from);
    // Worker, once finished: the whole clip.
    AudioClip take_clip();

private:
    std::mutex _lock;
    std::condition_variable _ended;
    State _state = State::recording;
    AudioClip _clip;
    PartSource _take_part;  // let go when the dictation ends
};

}  // namespace quillory
