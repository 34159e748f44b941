# Real X11, real clipboard, real synthetic keys; the text lands in another X client.
set(SUITE_LIBS quillory_platform quillory_desktop_qt)

add_executable(insertion_field_helper ${CMAKE_CURRENT_LIST_DIR}/helper/insertion_field_helper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helper/refusing_owner.cpp ${CMAKE_CURRENT_LIST_DIR}/helper/x_clipboard_reader.cpp)
target_link_libraries(insertion_field_helper PRIVATE Qt6::Widgets X11::X11)
set_target_properties(insertion_field_helper PROPERTIES AUTOMOC OFF)
quillory_set_warnings(insertion_field_helper)
# The suite's own target is made after this file is read.
cmake_language(DEFER CALL add_dependencies integration_insertion insertion_field_helper)
