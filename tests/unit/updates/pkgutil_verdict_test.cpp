#include "core/updates/pkgutil_verdict.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::test {
namespace {

constexpr const char* TEAM = "ABCDE12345";

// What pkgutil prints for a package, with the status and first certificate given.
std::string pkgutil_output(const std::string& status, const std::string& first_certificate) {
    return "Package \"Quillory.pkg\":\n"
           "   Status: " + status + "\n"
           "   Notarization: trusted by the Apple notary service\n"
           "   Signed with a trusted timestamp on: 2026-11-02 10:11:12 +0000\n"
           "   Certificate Chain:\n"
           "    1. " + first_certificate + "\n"
           "       Expires: 2031-02-01 22:12:15 +0000\n"
           "       SHA256 Fingerprint:\n"
           "           8A 5B 6C 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33\n"
           "           44 55 66 77 88 99 AA BB CC DD\n"
           "       ------------------------------------------------------------------------\n"
           "    2. Developer ID Certification Authority\n"
           "       Expires: 2031-09-17 00:00:00 +0000\n"
           "       ------------------------------------------------------------------------\n"
           "    3. Apple Root CA\n"
           "       Expires: 2035-02-09 21:40:36 +0000\n\n";
}

const std::string DISTRIBUTION = "signed by a developer certificate issued by Apple for distribution";

struct VerdictCase {
    const char* name;
    int exit_code;
    std::string output;
    bool trusted;
    const char* reason_part;  // a piece of the refusal's reason
};

class PkgutilVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(PkgutilVerdictTest, ReadsTheToolsReport) {
    const auto& row = GetParam();
    const auto verdict = read_pkgutil_verdict(row.exit_code, row.output, TEAM);
    EXPECT_EQ(verdict.trusted, row.trusted);
    if (row.trusted) {
        EXPECT_TRUE(verdict.reason.empty());
    } else {
        EXPECT_NE(verdict.reason.find(row.reason_part), std::string::npos) << verdict.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, PkgutilVerdictTest,
    ::testing::Values(
        VerdictCase{"our_installer_certificate", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)"), true, ""},
        VerdictCase{"name_with_parentheses", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory (Europe) Ltd (ABCDE12345)"), true, ""},
        VerdictCase{"name_spoofing_the_team_id", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory (ABCDE12345) (ZZZZZ99999)"), false,
                    "another developer"},
        VerdictCase{"team_id_inside_the_name_only", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: ABCDE12345 Tools (ZZZZZ99999)"), false,
                    "another developer"},
        VerdictCase{"team_id_followed_by_more_text", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Evil (ABCDE12345) x"), false,
                    "another developer"},
        VerdictCase{"team_id_with_a_suffix", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Evil (ABCDE123456)"), false,
                    "another developer"},
        VerdictCase{"application_certificate", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Application: Quillory Labs Ltd (ABCDE12345)"), false,
                    "Developer ID Installer"},
        VerdictCase{"other_developer", 0,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Someone Else (ZZZZZ99999)"), false,
                    "another developer"},
        VerdictCase{"untrusted_status", 0,
                    pkgutil_output("signed by untrusted certificate",
                                   "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)"),
                    false, "not signed for distribution"},
        VerdictCase{"development_certificate", 0,
                    pkgutil_output("signed by a developer certificate issued by Apple (Development)",
                                   "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)"),
                    false, "not signed for distribution"},
        VerdictCase{"no_signature", 1, "Package \"Quillory.pkg\":\n   Status: no signature\n", false,
                    "no valid signature (no signature)"},
        VerdictCase{"failed_without_output", 2, "", false, "no valid signature (exit status 2)"},
        VerdictCase{"good_text_but_failed_exit", 1,
                    pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)"), false,
                    "no valid signature"},
        VerdictCase{"no_chain", 0, "Package \"Quillory.pkg\":\n   Status: " + DISTRIBUTION + "\n", false,
                    "certificate chain"},
        VerdictCase{"empty_chain", 0, "   Status: " + DISTRIBUTION + "\n   Certificate Chain:\n\n", false,
                    "no signing certificate"},
        VerdictCase{"two_statuses", 0,
                    "   Status: no signature\n" +
                        pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)"),
                    false, "single status"},
        VerdictCase{"empty_output", 0, "", false, "single status"}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(PkgutilVerdictTeamTest, ABuildWithoutAValidTeamIdTrustsNothing) {
    const auto good = pkgutil_output(DISTRIBUTION, "Developer ID Installer: Quillory Labs Ltd (ABCDE12345)");
    EXPECT_TRUE(read_pkgutil_verdict(0, good, TEAM).trusted);
    for (const char* team : {"", "abcde12345", "ABCDE1234", "ABCDE 1234"}) {
        EXPECT_FALSE(read_pkgutil_verdict(0, good, team).trusted) << team;
    }
}

}  // namespace
}  // namespace quillory::test
