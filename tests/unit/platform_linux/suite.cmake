# The X11 key translation of the Linux platform layer.
set(SUITE_LIBS quillory_platform)
set(SUITE_LINUX_ONLY ON)
