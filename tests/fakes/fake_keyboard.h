#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/clock.h"
#include "core/platform/keyboard.h"

namespace quillory::test {

// Records every chord with the (virtual) time it was sent. `on_chord` stands in for the
// frontmost application reacting to it (copying its selection, reading the clipboard).
class FakeKeyboard final : public Keyboard {
public:
    struct Chord {
        std::string name;  // "copy", "paste" or "undo"
        Clock::time_point at;
    };

    explicit FakeKeyboard(std::shared_ptr<Clock> clock) : _clock(std::move(clock)) {}

    void post_copy() override { _record("copy"); }
    void post_paste() override { _record("paste"); }
    void post_undo() override { _record("undo"); }

    const std::vector<Chord>& chords() const { return _chords; }
    std::vector<std::string> chord_names() const;

    std::function<void(const std::string& chord)> on_chord;
    // When set, posting a chord throws std::runtime_error (a synthesiser that failed).
    bool fail = false;

private:
    void _record(const std::string& name);

    std::shared_ptr<Clock> _clock;
    std::vector<Chord> _chords;
};

}  // namespace quillory::test
