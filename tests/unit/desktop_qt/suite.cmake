# Runs Qt on its offscreen platform, so no display is needed.
set(SUITE_LIBS quillory_desktop_qt)
set(SUITE_LABELS concurrency)
