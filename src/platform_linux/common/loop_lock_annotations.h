#pragma once

// ThreadSanitizer cannot see the sound server library's own lock: the library is not
// instrumented, and the calls it makes to lock are ignored (they would otherwise report the
// library's own unannotated atomics). What that lock orders between our threads is told to
// ThreadSanitizer by hand: taking the loop's lock, or a callback starting on the loop's
// thread (which holds it), acquires; letting it go, or a callback ending, releases. One
// token stands for every loop's lock, so a callback can acquire before it reads anything
// of ours. In any other build these are empty.

#if defined(__SANITIZE_THREAD__)
#define QUILLORY_ANNOTATE_LOOP_LOCK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLORY_ANNOTATE_LOOP_LOCK 1
#endif
#endif

#ifdef QUILLORY_ANNOTATE_LOOP_LOCK
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace quillory {

#ifdef QUILLORY_ANNOTATE_LOOP_LOCK
// Only its address is used.
inline void* loop_lock_token() {
    static const char token = 0;
    return const_cast<char*>(&token);
}
#endif

inline void loop_lock_acquired() {
#ifdef QUILLORY_ANNOTATE_LOOP_LOCK
    __tsan_acquire(loop_lock_token());
#endif
}

inline void loop_lock_releasing() {
#ifdef QUILLORY_ANNOTATE_LOOP_LOCK
    __tsan_release(loop_lock_token());
#endif
}

// For the length of a callback on the loop's thread.
class LoopCallbackScope {
public:
    LoopCallbackScope() { loop_lock_acquired(); }
    ~LoopCallbackScope() { loop_lock_releasing(); }
    LoopCallbackScope(const LoopCallbackScope&) = delete;
    LoopCallbackScope& operator=(const LoopCallbackScope&) = delete;
};

}  // namespace quillory
