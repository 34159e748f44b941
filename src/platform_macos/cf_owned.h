#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace quillory {

// Owns one Core Foundation reference (from a Create or Copy function) and releases it.
template <typename Ref>
class CFOwned {
public:
    CFOwned() = default;
    explicit CFOwned(Ref ref) : _ref(ref) {}
    ~CFOwned() { reset(); }
    CFOwned(const CFOwned&) = delete;
    CFOwned& operator=(const CFOwned&) = delete;
    CFOwned(CFOwned&& other) noexcept : _ref(std::exchange(other._ref, nullptr)) {}
    CFOwned& operator=(CFOwned&& other) noexcept {
        if (this != &other) {
            reset();
            _ref = std::exchange(other._ref, nullptr);
        }
        return *this;
    }

    Ref get() const { return _ref; }
    explicit operator bool() const { return _ref != nullptr; }
    // Releases the reference held, then owns `ref` (nothing when absent).
    void reset(Ref ref = nullptr) {
        if (_ref) CFRelease(_ref);
        _ref = ref;
    }

private:
    Ref _ref = nullptr;
};

}  // namespace quillory
