#pragma once

#include <string>

namespace quillory {

// A voice-triggered text snippet.
struct Snippet {
    std::string id;              // random version-4 UUID, canonical lower-case form
    std::string trigger_phrase;  // as the user typed it
    std::string content;         // the text that is pasted

    bool operator==(const Snippet&) const = default;
};

}  // namespace quillory
