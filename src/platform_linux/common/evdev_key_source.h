#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/platform/key_source.h"
#include "platform_linux/common/evdev_key_translator.h"

namespace quillory {

// A file descriptor that is closed with its owner.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : _fd(fd) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : _fd(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    int release();

private:
    int _fd = -1;
};

// The opt-in hotkey reader for desktops that offer neither a shortcuts portal nor bindings:
// the kernel's keyboard devices (`event*` in /dev/input), read directly. Every device is
// opened read-only and never grabbed, so every application keeps receiving every key; the
// records are plain input_event structures, of which only the key records of the hotkey's
// keys matter (EvdevKeyTranslator). The folder is watched (inotify): a keyboard plugged in
// later, or one whose permissions change, is opened when it appears; one that goes away
// (end of file, ENODEV, its node removed) is closed and the keys it held go up. Reading
// needs the user to be in the input group; devices that cannot be opened are said once
// each and left alone. The source never fails: where nothing can be read it simply delivers
// nothing, so the control commands it runs beside keep working.
class EvdevKeySource final : public KeySource {
public:
    static constexpr int SLICE_MS = 500;

    EvdevKeySource(std::filesystem::path directory, std::uint64_t event_mask);

    bool open() override;
    bool run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) override;
    std::string error() const override { return {}; }

    // The device names being read now, in the order they were opened.
    std::vector<std::string> devices() const;

private:
    struct Device {
        int id = 0;
        std::string name;
        OwnedDescriptor fd;
        std::string pending;  // the start of a record not yet complete
    };
    using Sink = std::function<void(const KeyEvent&)>;

    void _open_device(const std::string& name);
    // Reads what the device has; false once it has gone away.
    bool _read_device(Device& device, const Sink& sink);
    void _close_device(const std::string& name, const Sink& sink);
    void _read_watch(const Sink& sink);
    void _deliver(const KeyEvent& event, const Sink& sink) const;

    const std::filesystem::path _directory;
    const std::uint64_t _event_mask;
    bool _opened = false;
    OwnedDescriptor _watch;
    std::vector<Device> _devices;
    std::set<std::string> _refused;  // devices already said to be unreadable
    int _next_id = 0;
    EvdevKeyTranslator _translator;
};

// Whether at least one keyboard device in `directory` can be opened for reading.
bool keyboard_devices_readable(const std::filesystem::path& directory);

// Sources that read the devices in `directory` (normally /dev/input).
KeySourceFactory evdev_key_source_factory(std::filesystem::path directory);

}  // namespace quillory
