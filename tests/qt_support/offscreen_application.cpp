// One QApplication on Qt's offscreen platform for a whole test program: no display needed.
// Suites that use Qt list this file in their SUITE_SOURCES.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace quillory::test {
namespace {

class OffscreenApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        _application = std::make_unique<QApplication>(_argc, _argv);
    }
    void TearDown() override { _application.reset(); }

private:
    int _argc = 1;
    char _name[15] = "quillory_tests";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _application;
};

// gtest owns registered environments.
[[maybe_unused]] const ::testing::Environment* const APPLICATION =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
}  // namespace quillory::test
