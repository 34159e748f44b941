# Runs Qt on its offscreen platform, so no display is needed; dialogs are driven with QTest.
set(SUITE_LIBS quillory_desktop_qt Qt6::Test)
set(SUITE_LABELS concurrency)
set(SUITE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qt_support/offscreen_application.cpp)
