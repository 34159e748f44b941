# The floating indicators on the rig's X server, beside another X client's text field.
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
# The suite's own target is made after this file is read; the field helper comes from the
# insertion suite. EVAL fixes the folder now rather than when the deferred calls run.
set(insertion_dir ${CMAKE_CURRENT_LIST_DIR}/../insertion)
cmake_language(EVAL CODE "
  cmake_language(DEFER CALL target_sources integration_floating PRIVATE [[${insertion_dir}/field_helper_process.cpp]])
  cmake_language(DEFER CALL target_include_directories integration_floating PRIVATE [[${insertion_dir}]])
  cmake_language(DEFER CALL add_dependencies integration_floating insertion_field_helper)")
