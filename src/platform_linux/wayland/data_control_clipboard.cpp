/*
 * Reads, sets, saves and restores the clipboard by turning each call into requests to a
 * DataControlDevice. A read starts from one copy of the device's selection: our own content is
 * taken straight from memory, while another client's comes through a pipe requested with that
 * selection's serial, which yields nothing once the clipboard has changed. Writes build a list of
 * formats and pass through _offer, which throws when the device does not confirm them. One
 * SnapshotBudget limits both kinds of read: each attempt at the text gets it afresh, while the
 * formats of a snapshot share it.
 */
#include "platform_linux/wayland/data_control_clipboard.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "core/insertion/clipboard_formats.h"
#include "core/insertion/clipboard_text_inserter.h"
#include "platform_linux/wayland/clipboard_transfers.h"

namespace quillory {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A selection replaced while it is read is read again, as the new one, a few times at most.
constexpr int READ_ATTEMPTS = 3;

// Every text type is paired with the same bytes, so a reader gets the same content whichever name
// it asks for.
DataControlDevice::Formats text_formats(const std::string& text) {
    DataControlDevice::Formats formats;
    for (const std::string& type : text_formats_offered()) formats.emplace_back(type, text);
    return formats;
}

std::string describe_shortfall(PipeRead::Outcome outcome, const std::string& type, std::size_t budget_bytes) {
    switch (outcome) {
        case PipeRead::Outcome::timed_out: return "the clipboard's owner did not hand over " + type + " in time";
        case PipeRead::Outcome::too_large:
            return type + " is larger than the " + std::to_string(budget_bytes) + " bytes kept";
        case PipeRead::Outcome::failed: return type + " could not be read";
        case PipeRead::Outcome::whole: break;
    }
    return {};
}

}  // namespace

DataControlClipboard::DataControlClipboard(std::shared_ptr<DataControlDevice> device, SnapshotBudget budget)
    : _device(std::move(device)), _budget(budget) {
    if (!_device) throw std::invalid_argument("DataControlClipboard needs a device");
}

std::string DataControlClipboard::get_text() {
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        // Taken anew on each attempt, because a retry needs the serial and types of the selection
        // that replaced the last one.
        const DataControlDevice::Selection selection = _device->selection();
        // Our own content needs no pipe and no budget. No text format among ours means an empty
        // result, just as for another client's content.
        if (selection.ours) {
            std::vector<std::string> types;
            for (const auto& [type, bytes] : *selection.ours) types.push_back(type);
            const auto type = preferred_text_format(types);
            if (!type) return {};
            for (const auto& [name, bytes] : *selection.ours) {
                if (name == *type) return bytes;
            }
        }
        if (!selection.present) return {};
        const auto type = preferred_text_format(selection.types);
        if (!type) return {};
        const UniqueFd pipe = _device->receive(selection.serial, *type);
        if (!pipe) continue;  // replaced meanwhile: read the new one
        // Only a replaced selection is retried. A timeout, an oversized text or a failed read
        // throws at once, so a slow owner costs one time budget and not three.
        PipeRead read = read_until_closed(pipe.get(), SteadyClock::now() + _budget.time, _budget.bytes);
        if (read.outcome == PipeRead::Outcome::whole) return std::move(read.data);
        throw std::runtime_error(describe_shortfall(read.outcome, *type, _budget.bytes));
    }
    throw std::runtime_error("the clipboard kept changing while its text was read");
}

void DataControlClipboard::set_text(const std::string& text) { _offer(text_formats(text), false); }

void DataControlClipboard::set_transient_text(const std::string& text) {
    DataControlDevice::Formats formats = text_formats(text);
    formats.emplace_back(TRANSIENT_HINT_FORMAT, TRANSIENT_HINT_VALUE);
    _offer(std::move(formats), true);
}

void DataControlClipboard::_offer(DataControlDevice::Formats formats, bool transient) {
    if (!_device->offer(std::make_shared<const DataControlDevice::Formats>(std::move(formats)), transient)) {
        throw std::runtime_error("the compositor did not take our clipboard content");
    }
}

ClipboardSnapshot DataControlClipboard::snapshot() {
    ClipboardSnapshot saved;
    const DataControlDevice::Selection selection = _device->selection();
    if (selection.ours) {
        // Our own content is copied whole from memory, so neither the time nor the byte budget
        // applies.
        for (const auto& [type, bytes] : *selection.ours) saved.formats.emplace(type, bytes);
        return saved;
    }
    if (!selection.present) return saved;
    // One deadline for the whole snapshot: time spent on an early format is no longer there for
    // later ones.
    const auto deadline = SteadyClock::now() + _budget.time;
    std::size_t bytes_read = 0;
    for (const std::string& type : formats_to_save(selection.types)) {
        if (SteadyClock::now() >= deadline) {
            saved.complete = false;
            saved.shortfall = "out of time before " + type;
            break;
        }
        const UniqueFd pipe = _device->receive(selection.serial, type);
        if (!pipe) {
            saved.complete = false;
            saved.shortfall = "the clipboard changed while it was saved";
            break;
        }
        // Each format may use only what the earlier ones left: with 100 bytes allowed and 30 and
        // 50 already read, the next gets 20. A format that is too large adds nothing to the sum,
        // so those after it still get the same 20.
        PipeRead read = read_until_closed(pipe.get(), deadline, _budget.bytes - bytes_read);
        if (read.outcome == PipeRead::Outcome::whole) {
            bytes_read += read.data.size();
            saved.formats.emplace(type, std::move(read.data));
            continue;
        }
        saved.complete = false;
        saved.shortfall = describe_shortfall(read.outcome, type, _budget.bytes);
        if (read.outcome == PipeRead::Outcome::timed_out) break;  // a smaller format may still fit otherwise
    }
    return saved;
}

void DataControlClipboard::restore(const ClipboardSnapshot& snapshot) {
    // Text first, in the order a snapshot reads them; nothing at all empties the clipboard.
    std::vector<std::string> types;
    for (const auto& [type, bytes] : snapshot.formats) types.push_back(type);
    DataControlDevice::Formats formats;
    for (const std::string& type : formats_to_save(types)) formats.emplace_back(type, snapshot.formats.at(type));
    _offer(std::move(formats), false);
}

std::uint64_t DataControlClipboard::change_count() { return _device->changes(); }

bool DataControlClipboard::transient_text_taken() {
    if (!_device->selection().ours) return true;  // replaced: nobody is going to read it now
    const auto asked = _device->watched_text_read_at();
    // False until a first request is seen. The wait then runs from that first request, as later
    // ones do not move the recorded time.
    return asked && SteadyClock::now() - *asked >= PASTE_READ_SETTLE;
}

}  // namespace quillory
