#pragma once

#include <memory>
#include <string>

#include "core/platform/clipboard.h"
#include "platform_linux/wayland/data_control_device.h"

namespace quillory {

// The clipboard in a wlroots or KDE session, read and written without the keyboard focus
// through the data-control protocol. Our content is served by the device's own thread, so
// it reaches the application that pastes while the main thread waits, and the user's
// content we put back stays available after we are done.
class DataControlClipboard final : public Clipboard {
public:
    explicit DataControlClipboard(std::shared_ptr<DataControlDevice> device, SnapshotBudget budget = {});

    std::string get_text() override;
    void set_text(const std::string& text) override;
    void set_transient_text(const std::string& text) override;
    ClipboardSnapshot snapshot() override;
    void restore(const ClipboardSnapshot& snapshot) override;
    std::uint64_t change_count() override;
    // Once an application asked for the text and PASTE_READ_SETTLE has passed, or once the
    // clipboard holds something else.
    bool transient_text_taken() override;

private:
    void _offer(DataControlDevice::Formats formats, bool transient);

    std::shared_ptr<DataControlDevice> _device;
    SnapshotBudget _budget;
};

}  // namespace quillory
