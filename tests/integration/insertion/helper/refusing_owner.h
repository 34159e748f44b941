#pragma once

struct _XDisplay;

// Owns the clipboard through an X connection of its own and refuses every request for its
// content, as an owner does when the request's time is older than its claim. Call
// `answer_requests` whenever `socket` is readable.
class RefusingOwner {
public:
    RefusingOwner();  // throws std::runtime_error when the X server cannot be reached
    ~RefusingOwner();
    RefusingOwner(const RefusingOwner&) = delete;
    RefusingOwner& operator=(const RefusingOwner&) = delete;

    int socket() const;
    void answer_requests();

private:
    _XDisplay* _display = nullptr;
    unsigned long _window = 0;
};
