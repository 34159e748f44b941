#pragma once

#include <functional>
#include <mutex>

namespace quillory {

// Lets a worker hand work to the main thread for as long as its owner is open. The owner
// closes it (on the main thread) before whatever `post_to_main` reaches goes away; a worker
// that finishes later posts nothing.
class MainThreadHandBack {
public:
    using PostToMain = std::function<void(std::function<void()>)>;

    explicit MainThreadHandBack(PostToMain post_to_main);
    MainThreadHandBack(const MainThreadHandBack&) = delete;
    MainThreadHandBack& operator=(const MainThreadHandBack&) = delete;

    // Any thread. False when closed (the work is dropped).
    bool post(std::function<void()> work);
    // After this returns no further work is posted.
    void close();

private:
    std::mutex _mutex;
    PostToMain _post_to_main;  // empty once closed
};

}  // namespace quillory
