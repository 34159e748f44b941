set(SUITE_LIBS quillory_platform)
