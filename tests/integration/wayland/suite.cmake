# Hold-to-talk in a Wayland session: the real quillory binary in the Wayland rig
# (tests/rig/wayland_rig.sh: headless Sway, the real portal front-end with a mock
# GlobalShortcuts back-end, PulseAudio, Secret Service). The "wayland" label keeps it out of
# the X11 rig's run: it runs as  tests/rig/wayland_rig.sh ctest -L wayland
set(SUITE_LABELS wayland)
set(SUITE_LIBS quillory_platform)
set(_wayland_groq "${CMAKE_CURRENT_LIST_DIR}/../e2e/groq_stand_in.cpp")
set(_wayland_stored_key "${CMAKE_CURRENT_LIST_DIR}/../app/stored_key.cpp")
set(_wayland_tray_host "${CMAKE_CURRENT_LIST_DIR}/../app/tray_host.cpp")
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL target_sources integration_wayland PRIVATE [[${_wayland_groq}]] [[${_wayland_stored_key}]] [[${_wayland_tray_host}]])")
cmake_language(DEFER CALL add_dependencies integration_wayland quillory)
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL target_compile_definitions integration_wayland PRIVATE QUILLORY_WAYLAND_HELPER_DIR=\"${CMAKE_CURRENT_LIST_DIR}/helper\")")
