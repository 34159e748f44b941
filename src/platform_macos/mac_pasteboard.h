#pragma once

#include <cstdint>
#include <string>

#include "core/platform/clipboard.h"

namespace quillory {

// The pasteboard functions below work on the general pasteboard, or on the pasteboard of
// that name when `pasteboard_name` is given (tests use a private one).

// The pasteboard's change count: it grows with every write, ours or anyone's.
std::uint64_t mac_pasteboard_change_count(const std::string& pasteboard_name = {});

// Puts `text` on the pasteboard as plain text, marked for clipboard managers as transient
// and concealed (org.nspasteboard.TransientType / ConcealedType) so they neither keep nor
// show it. Throws std::runtime_error when the pasteboard refuses it.
void mac_set_transient_text(const std::string& text, const std::string& pasteboard_name = {});

// Every item on the pasteboard with all its types and their data, read within `budget`
// (see snapshot_pasteboard_items).
ClipboardSnapshot mac_pasteboard_snapshot(const SnapshotBudget& budget, const std::string& pasteboard_name = {});

// Replaces the pasteboard's content with the snapshot's items, each with its types, written
// as items of their own (the pasteboard server keeps the data, so it outlives this process).
// An empty snapshot empties the pasteboard. Throws std::runtime_error when the pasteboard
// refuses the items.
void mac_pasteboard_restore(const ClipboardSnapshot& snapshot, const std::string& pasteboard_name = {});

// Frees a named pasteboard's resources in the pasteboard server (tests' clean-up).
void mac_release_pasteboard(const std::string& pasteboard_name);

}  // namespace quillory
