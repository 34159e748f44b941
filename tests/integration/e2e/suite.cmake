# The real quillory binary, end to end on the rig: X11, PulseAudio, Secret Service, dunst.
# Reuses the insertion tests' text-field program and its driver.
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
cmake_language(DEFER CALL target_sources integration_e2e PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../insertion/field_helper_process.cpp)
cmake_language(DEFER CALL add_dependencies integration_e2e insertion_field_helper quillory)
