# The real quillory binary, end to end on the rig: X11, PulseAudio, Secret Service, dunst.
# Reuses the insertion tests' text-field program and its driver, and the app tests' tray host
# and stored key.
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
# The suite's own target is made after this file is read; the path is fixed now, while this
# file's folder is known.
set(_e2e_field_driver "${CMAKE_CURRENT_LIST_DIR}/../insertion/field_helper_process.cpp")
set(_e2e_tray_host "${CMAKE_CURRENT_LIST_DIR}/../app/tray_host.cpp")
set(_e2e_stored_key "${CMAKE_CURRENT_LIST_DIR}/../app/stored_key.cpp")
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL target_sources integration_e2e PRIVATE [[${_e2e_field_driver}]] [[${_e2e_tray_host}]] [[${_e2e_stored_key}]])")
cmake_language(DEFER CALL add_dependencies integration_e2e insertion_field_helper quillory)
