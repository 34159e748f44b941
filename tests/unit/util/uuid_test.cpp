/*
 * Checks the text form of generated version 4 UUIDs and that many calls give no repeat.
 */
#include "core/util/uuid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace quillory {
namespace {

TEST(Uuid, CanonicalLowerCaseVersionFourForm) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = random_uuid_v4();
        // The fixed 4 is the version digit; 8, 9, a or b carries the variant bits.
        EXPECT_THAT(id, testing::MatchesRegex(
                            "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
            << id;
    }
}

TEST(Uuid, SuccessiveIdsDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(random_uuid_v4());
    // The set drops duplicates, so one repeated id would make it smaller.
    EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace quillory
