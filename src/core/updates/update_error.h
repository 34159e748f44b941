#pragma once

#include <stdexcept>

namespace quillory {

// Why an update check or an update failed; the text is shown or logged as it is.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillory
