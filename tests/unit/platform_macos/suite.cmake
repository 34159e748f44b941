# The macOS platform layer against the real system services of a Mac: Keychain, pasteboard,
# keyboard layouts, the Quartz event tap and the Accessibility check. The workflow runs it
# with a temporary default keychain.
set(SUITE_LIBS quillory_platform)
set(SUITE_LABELS "macos")
set(SUITE_MACOS_ONLY ON)
