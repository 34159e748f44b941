# The real X11 key source on the rig's Xvfb, driven by xdotool; listeners run threads.
set(SUITE_LABELS concurrency)
set(SUITE_LIBS quillory_platform)
