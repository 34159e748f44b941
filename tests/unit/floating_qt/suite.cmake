# Qt on its offscreen platform: the floating indicators' pictures as pixels.
set(SUITE_LIBS quillory_desktop_qt)
set(SUITE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qt_support/offscreen_application.cpp)
