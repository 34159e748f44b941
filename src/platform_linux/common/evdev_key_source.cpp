/*
 * Reads key records from the device nodes of one folder and passes the translated events to a
 * sink. The loop in run polls the folder watch together with the open devices, so key input and
 * devices coming or going are handled on one thread without locks. Bytes from a device gather in
 * its pending buffer, whole records go through the shared translator, and the event mask decides
 * last what reaches the sink. A device that ends is closed by name, and the translator then
 * reports its held modifiers as released.
 */
#include "platform_linux/common/evdev_key_source.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

namespace quillory {
namespace {

bool is_device_name(const std::string& name) { return name.rfind("event", 0) == 0; }

// O_NONBLOCK is required: _read_device reads until EAGAIN, and on a blocking descriptor it would
// stall the whole loop there.
int open_read_only(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the new one is taken over; the self-move test keeps
        // a descriptor from closing itself.
        if (_fd >= 0) ::close(_fd);
        _fd = other.release();
    }
    return *this;
}

OwnedDescriptor::~OwnedDescriptor() {
    if (_fd >= 0) ::close(_fd);
}

int OwnedDescriptor::release() {
    const int fd = _fd;
    _fd = -1;
    return fd;
}

EvdevKeySource::EvdevKeySource(std::filesystem::path directory, std::uint64_t event_mask)
    : _directory(std::move(directory)), _event_mask(event_mask) {}

// Runs its body once, and run calls it again harmlessly. Failures are only logged, so the result
// is true even with no watch and no device.
bool EvdevKeySource::open() {
    if (_opened) return true;
    _opened = true;
    // The watch first, so that no device appearing meanwhile is missed.
    _watch = OwnedDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // IN_ATTRIB matters because a node can appear before its permissions let the user read it; the
    // later change then triggers another attempt to open it.
    if (!_watch.valid() ||
        ::inotify_add_watch(_watch.get(), _directory.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0) {
        std::cout << "[Hotkey] Cannot watch " << _directory.string() << " for keyboards: " << std::strerror(errno) << std::endl;
    }
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_directory, error)) {
        const std::string name = entry.path().filename().string();
        if (is_device_name(name)) names.push_back(name);
    }
    if (error) std::cout << "[Hotkey] Cannot list " << _directory.string() << ": " << error.message() << std::endl;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) _open_device(name);
    return true;
}

std::vector<std::string> EvdevKeySource::devices() const {
    std::vector<std::string> names;
    for (const Device& device : _devices) names.push_back(device.name);
    return names;
}

void EvdevKeySource::_open_device(const std::string& name) {
    const bool already = std::any_of(_devices.begin(), _devices.end(), [&](const Device& d) { return d.name == name; });
    // The first listing and the watch can both report a device, as can several watch events; a
    // second entry would deliver its keys twice.
    if (already) return;
    OwnedDescriptor fd(open_read_only(_directory / name));
    if (!fd.valid()) {
        // Only the first refusal of a name is logged. A successful open clears the entry, so a
        // later refusal is logged again.
        if (_refused.insert(name).second) {
            std::cout << "[Hotkey] Cannot read keyboard device " << (_directory / name).string() << ": "
                      << std::strerror(errno) << (errno == EACCES ? " (your user needs the input group)" : "") << std::endl;
        }
        return;
    }
    _refused.erase(name);
    std::cout << "[Hotkey] Reading keyboard device " << name << " (read-only)" << std::endl;
    // Ids are not reused, so a keyboard plugged in again under the same name starts without held
    // keys from before.
    _devices.push_back(Device{_next_id++, name, std::move(fd), {}});
}

void EvdevKeySource::_close_device(const std::string& name, const Sink& sink) {
    const auto found = std::find_if(_devices.begin(), _devices.end(), [&](const Device& d) { return d.name == name; });
    if (found == _devices.end()) return;
    // The id is copied first, since erasing the entry invalidates the iterator.
    const int id = found->id;
    _devices.erase(found);
    std::cout << "[Hotkey] Keyboard device " << name << " went away" << std::endl;
    for (const KeyEvent& released : _translator.forget_device(id)) _deliver(released, sink);
}

bool EvdevKeySource::_read_device(Device& device, const Sink& sink) {
    std::array<char, 64 * sizeof(input_event)> buffer{};
    while (true) {
        const ssize_t got = ::read(device.fd.get(), buffer.data(), buffer.size());
        if (got == 0) return false;  // the writer is gone
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;  // ENODEV and the rest: gone
        }
        device.pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t used = 0;
        // A read may end inside a record. With 24-byte records, 30 pending bytes give one record
        // and leave 6 for the next read to complete.
        while (device.pending.size() - used >= sizeof(input_event)) {
            input_event record{};
            std::memcpy(&record, device.pending.data() + used, sizeof(record));
            used += sizeof(record);
            if (record.type != EV_KEY) continue;
            if (const auto event = _translator.translate(device.id, record.code, record.value)) _deliver(*event, sink);
        }
        device.pending.erase(0, used);
    }
}

void EvdevKeySource::_read_watch(const Sink& sink) {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t got = ::read(_watch.get(), buffer.data(), buffer.size());
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            inotify_event header{};
            std::memcpy(&header, buffer.data() + at, sizeof(header));
            // The kernel pads the name with zero bytes up to len, and the string stops at the
            // first one. Advancing must still count the padding: a 16-byte header with len 16
            // moves on by 32, even for "event3".
            const std::string name = header.len ? std::string(buffer.data() + at + sizeof(header)) : std::string();
            at += static_cast<ssize_t>(sizeof(header) + header.len);
            if (!is_device_name(name)) continue;
            if (header.mask & (IN_DELETE | IN_MOVED_FROM)) {
                _close_device(name, sink);
            } else {
                _open_device(name);
            }
        }
    }
}

// The mask is applied after translation, so the translator tracks held modifiers even when their
// events are not wanted.
void EvdevKeySource::_deliver(const KeyEvent& event, const Sink& sink) const {
    if ((_event_mask & key_event_mask::of(event.type)) != 0) sink(event);
}

bool EvdevKeySource::run(const std::function<void(const KeyEvent&)>& sink, const std::function<bool()>& should_continue) {
    open();
    std::vector<pollfd> polled;
    std::vector<std::string> gone;
    while (should_continue()) {
        polled.clear();
        // Slot 0 is the watch, and device i sits in slot i + 1. If there is no watch its
        // descriptor is -1, which poll ignores.
        polled.push_back(pollfd{_watch.get(), POLLIN, 0});
        for (const Device& device : _devices) polled.push_back(pollfd{device.fd.get(), POLLIN, 0});
        const int ready = ::poll(polled.data(), polled.size(), SLICE_MS);
        // Covers both a timeout and an interrupted poll; should_continue is therefore asked again
        // at least every SLICE_MS while no keys arrive.
        if (ready <= 0) continue;
        gone.clear();
        // Devices first: the watch may open or close some, which changes the list.
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            Device& device = _devices[i - 1];
            // Names are collected rather than closed at once, because erasing from _devices here
            // would shift the later entries away from their poll slots.
            if (!_read_device(device, sink)) gone.push_back(device.name);
        }
        for (const std::string& name : gone) _close_device(name, sink);
        if (polled[0].revents & POLLIN) _read_watch(sink);
    }
    return true;
}

bool keyboard_devices_readable(const std::filesystem::path& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (!is_device_name(entry.path().filename().string())) continue;
        const OwnedDescriptor fd(open_read_only(entry.path()));
        if (fd.valid()) return true;
    }
    return false;
}

KeySourceFactory evdev_key_source_factory(std::filesystem::path directory) {
    return [directory = std::move(directory)](std::uint64_t event_mask) -> std::unique_ptr<KeySource> {
        return std::make_unique<EvdevKeySource>(directory, event_mask);
    };
}

}  // namespace quillory
