#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/clipboard.h"
#include "core/platform/clock.h"

namespace quillory {

// A pasteboard that holds several items, each offering its data under several types, in
// the terms of the macOS pasteboard (NSPasteboardItem).
class PasteboardItems {
public:
    virtual ~PasteboardItems() = default;
    // The types of every item, item by item, each in the owner's order.
    virtual std::vector<std::vector<std::string>> item_types() = 0;
    // The data of one item under one type; absent when the owner hands over none.
    virtual std::optional<std::string> data(std::size_t item, const std::string& type) = 0;
};

// Reads every item with all its types within `budget`, timed by `clock`. Plain text is read
// first, then the other text types, then the images (PNG before the rest), then everything
// else, so that what a restore matters most for is read before the time runs out. A type
// larger than what is left of the byte budget, or one the owner does not hand over, is left
// out and the reading goes on; a read that ends after the time is up stops it. Either way
// the snapshot is marked incomplete with the reason. Each item keeps its types in the
// owner's order; an item of which nothing was read is left out.
ClipboardSnapshot snapshot_pasteboard_items(PasteboardItems& pasteboard, const SnapshotBudget& budget,
                                            const Clock& clock);

}  // namespace quillory
