#include "core/insertion/pasteboard_items_snapshot.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace quillory {
namespace {

// Reading order: the lower, the sooner.
int read_rank(std::string_view type) {
    static constexpr std::array<std::string_view, 3> PLAIN_TEXT{"public.utf8-plain-text", "public.utf16-plain-text",
                                                                "public.plain-text"};
    static constexpr std::array<std::string_view, 7> OTHER_TEXT{
        "public.rtf", "public.html", "com.apple.flat-rtfd", "public.rtfd", "public.url", "public.file-url",
        "public.utf16-external-plain-text"};
    static constexpr std::array<std::string_view, 5> IMAGES{"public.png", "public.tiff", "public.jpeg",
                                                            "com.compuserve.gif", "public.heic"};
    const auto listed = [type](const auto& list) { return std::find(list.begin(), list.end(), type) != list.end(); };
    if (listed(PLAIN_TEXT)) return 0;
    if (listed(OTHER_TEXT)) return 1;
    if (type == "public.png") return 2;
    if (listed(IMAGES)) return 3;
    return 4;
}

}  // namespace

ClipboardSnapshot snapshot_pasteboard_items(PasteboardItems& pasteboard, const SnapshotBudget& budget,
                                            const Clock& clock) {
    ClipboardSnapshot saved;
    const Clock::time_point start = clock.now();
    const auto out_of_time = [&] { return clock.now() - start >= budget.time; };

    const std::vector<std::vector<std::string>> offered = pasteboard.item_types();
    if (out_of_time()) {
        saved.complete = false;
        saved.shortfall = "the pasteboard did not list its items in time";
        return saved;
    }

    struct Read {
        std::size_t item;
        std::size_t position;
        int rank;
    };
    std::vector<Read> order;
    for (std::size_t item = 0; item < offered.size(); ++item) {
        for (std::size_t position = 0; position < offered[item].size(); ++position) {
            order.push_back({item, position, read_rank(offered[item][position])});
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const Read& a, const Read& b) { return a.rank < b.rank; });

    const auto fall_short = [&saved](std::string reason) {
        if (saved.complete) saved.shortfall = std::move(reason);
        saved.complete = false;
    };
    std::map<std::pair<std::size_t, std::size_t>, std::string> read;
    std::size_t bytes_read = 0;
    for (const Read& next : order) {
        const std::string& type = offered[next.item][next.position];
        const std::string where = type + " of item " + std::to_string(next.item + 1);
        if (out_of_time()) {
            fall_short("out of time before " + where);
            break;
        }
        std::optional<std::string> data = pasteboard.data(next.item, type);
        if (out_of_time()) {
            fall_short("the pasteboard did not hand over " + where + " in time");
            break;
        }
        if (!data) {
            fall_short("the pasteboard handed over no data for " + where);
            continue;
        }
        if (data->size() > budget.bytes - bytes_read) {
            fall_short(where + " is larger than the " + std::to_string(budget.bytes) + " bytes kept");
            continue;  // a smaller type may still fit
        }
        bytes_read += data->size();
        read.emplace(std::pair{next.item, next.position}, std::move(*data));
    }

    for (std::size_t item = 0; item < offered.size(); ++item) {
        ClipboardItem kept;
        for (std::size_t position = 0; position < offered[item].size(); ++position) {
            const auto found = read.find({item, position});
            if (found != read.end()) kept.types.emplace_back(offered[item][position], std::move(found->second));
        }
        if (!kept.types.empty()) saved.items.push_back(std::move(kept));
    }
    return saved;
}

}  // namespace quillory
