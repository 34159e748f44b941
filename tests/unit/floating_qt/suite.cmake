# Qt on its offscreen platform: the floating indicators' pictures as pixels.
set(SUITE_LIBS quillory_desktop_qt)
