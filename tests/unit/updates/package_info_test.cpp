// The version an installer package names itself, read from its PackageInfo.
#include "core/updates/package_info.h"
#include "core/updates/update_error.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::test {
namespace {

struct InfoCase {
    const char* text;
    const char* version;  // nullptr: refused
};

TEST(PackageInfoVersion, IsTheVersionAttributeOfThePkgInfoElementOnly) {
    const InfoCase cases[] = {
        {R"(<?xml version="1.0" encoding="utf-8"?>
<pkg-info format-version="2" identifier="app.quillory.Quillory.pkg" version="1.0.5" auth="root">
    <payload numberOfFiles="3" installKBytes="100"/>
</pkg-info>)",
         "1.0.5"},
        {"<pkg-info\n  version = '2.1'\n  identifier=\"x\">", "2.1"},
        {R"(<pkg-info format-version="2" identifier="app.quillory.Quillory.pkg" auth="root"></pkg-info>)", nullptr},
        {R"(<pkg-info format-version="2" bundle-version="9.9"></pkg-info>)", nullptr},
        {R"(<?xml version="1.0"?><installer-gui-script minSpecVersion="1"/>)", nullptr},
        {R"(<pkg-infos version="9.9">)", nullptr},
        {R"(<pkg-info version="9.9)", nullptr},
        {"", nullptr},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.version != nullptr) {
            EXPECT_EQ(read_package_info_version(c.text), c.version);
        } else {
            EXPECT_THROW(read_package_info_version(c.text), UpdateError);
        }
    }
}

}  // namespace
}  // namespace quillory::test
