# Install-time step (included by cmake_install.cmake): the desktop entry with the program's
# installed path. Needs QUILLORY_DESKTOP_TEMPLATE and QUILLORY_DESKTOP_OUTPUT;
# CMAKE_INSTALL_PREFIX is the prefix of this installation.
set(QUILLORY_INSTALLED_PROGRAM "${CMAKE_INSTALL_PREFIX}/bin/quillory")
# Exec= would need quoting and escapes for these; a prefix holding them is refused plainly.
if(QUILLORY_INSTALLED_PROGRAM MATCHES "[] \t\"'\\\\$`%;&|<>()*?#~[]")
  message(FATAL_ERROR "Install prefix not usable in a desktop entry (spaces or shell characters): ${CMAKE_INSTALL_PREFIX}")
endif()
configure_file("${QUILLORY_DESKTOP_TEMPLATE}" "${QUILLORY_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${QUILLORY_DESKTOP_OUTPUT}")
