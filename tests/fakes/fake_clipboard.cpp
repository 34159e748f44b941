#include "fakes/fake_clipboard.h"

#include <stdexcept>
#include <utility>

namespace quillory::test {

std::string FakeClipboard::get_text() {
    if (fail_reads) throw std::runtime_error("clipboard unreadable");
    const auto text = _formats.find(TEXT);
    return text == _formats.end() ? std::string{} : text->second;
}

void FakeClipboard::set_text(const std::string& text) {
    if (fail_writes) throw std::runtime_error("clipboard refused the text");
    _write("text", {{TEXT, text}});
}

void FakeClipboard::set_transient_text(const std::string& text) {
    if (fail_writes) throw std::runtime_error("clipboard refused the text");
    _write("transient", {{TEXT, text}, {TRANSIENT_MARKER, "secret"}});
}

ClipboardSnapshot FakeClipboard::snapshot() {
    if (fail_reads) throw std::runtime_error("clipboard unreadable");
    ClipboardSnapshot saved;
    for (const auto& [format, bytes] : _formats) {
        if (unreadable_formats.count(format) != 0) {
            saved.complete = false;
            saved.shortfall = format + " did not arrive";
        } else {
            saved.formats.emplace(format, bytes);
        }
    }
    return saved;
}

void FakeClipboard::restore(const ClipboardSnapshot& snapshot) {
    if (fail_restore) throw std::runtime_error("clipboard refused the restore");
    _write("restore", snapshot.formats);
}

bool FakeClipboard::transient_text_taken() {
    return !transient_taken_at || _clock->now() >= *transient_taken_at;
}

void FakeClipboard::write_as_other_client(std::map<std::string, std::string> formats) {
    _write("other", std::move(formats));
}

void FakeClipboard::_write(std::string kind, std::map<std::string, std::string> formats) {
    _formats = formats;
    ++_changes;
    _writes.push_back({std::move(kind), std::move(formats), _clock->now()});
}

}  // namespace quillory::test
