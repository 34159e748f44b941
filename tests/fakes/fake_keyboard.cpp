#include "fakes/fake_keyboard.h"

#include <stdexcept>

namespace quillory::test {

std::vector<std::string> FakeKeyboard::chord_names() const {
    std::vector<std::string> names;
    for (const auto& chord : _chords) names.push_back(chord.name);
    return names;
}

void FakeKeyboard::_record(const std::string& name) {
    if (fail) throw std::runtime_error("keyboard unavailable");
    _chords.push_back({name, _clock->now()});
    if (on_chord) on_chord(name);
}

}  // namespace quillory::test
