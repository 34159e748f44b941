# Keystrokes through the desktop's RemoteDesktop portal: the real xdg-desktop-portal
# front-end with the rig's mock back-end (the desktop's side, which records the keys it
# receives), real XKB keymaps, and the real binary for the start-up wiring. Runs in the
# Wayland rig:  tests/rig/wayland_rig.sh ctest -L wayland
set(SUITE_LABELS wayland)
set(SUITE_LIBS quillory_platform)
cmake_language(DEFER CALL add_dependencies integration_wayland_portal quillory)
