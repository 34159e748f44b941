#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace quillory {

// The recordings of dictations whose text has not reached the user yet. A dictation adds its
// WAV before it is sent and removes it once its text is pasted or its failure is dealt with;
// what is still here when the app quits is kept for a retry. Any thread may use it.
class UndeliveredClips {
public:
    using Id = std::uint64_t;  // never 0

    Id add(std::vector<std::uint8_t> wav);
    // False when the recording is no longer here (taken at quit, or removed before).
    bool remove(Id id);
    // Every recording still here, oldest first; they are no longer here afterwards.
    std::vector<std::vector<std::uint8_t>> take_all();

private:
    std::mutex _lock;
    Id _last = 0;
    std::map<Id, std::vector<std::uint8_t>> _clips;
};

}  // namespace quillory
