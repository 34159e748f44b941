# Checks of what the build generates for installation and packages (included by
# tests/CMakeLists.txt). The bundle metadata is checked on every platform; the Debian package
# is built, unpacked and started in the rig on Linux.
find_program(QUILLORY_PLIST_CHECKER NAMES plutil xmllint)
add_test(NAME packaging.info_plist
  COMMAND ${CMAKE_COMMAND}
    -DPLIST=${QUILLORY_INFO_PLIST}
    -DXML_CHECKER=${QUILLORY_PLIST_CHECKER}
    "-DEXPECTED=CFBundleIdentifier=string:${QUILLORY_APP_ID};CFBundleShortVersionString=string:${PROJECT_VERSION};CFBundleVersion=string:${PROJECT_VERSION};CFBundleExecutable=string:${QUILLORY_BUNDLE_EXECUTABLE};CFBundlePackageType=string:APPL;CFBundleIconFile=string:Quillory.icns;LSMinimumSystemVersion=string:${CMAKE_OSX_DEPLOYMENT_TARGET};LSUIElement=true;LSAppNapIsDisabled=true;NSMicrophoneUsageDescription=string:*;NSHighResolutionCapable=true"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_plist.cmake)
add_test(NAME packaging.entitlements
  COMMAND ${CMAKE_COMMAND}
    -DPLIST=${CMAKE_SOURCE_DIR}/packaging/macos/Quillory.entitlements
    -DXML_CHECKER=${QUILLORY_PLIST_CHECKER}
    "-DEXPECTED=com.apple.security.device.audio-input=true"
    -P ${CMAKE_CURRENT_LIST_DIR}/check_plist.cmake)
# The bundle's minimum-system check, on stand-in bundles and stand-in Mach-O tools.
add_test(NAME packaging.minimum_system_check
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/minimum_system_check_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(packaging.info_plist packaging.entitlements packaging.minimum_system_check PROPERTIES LABELS unit)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_test(NAME packaging.deb_install
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_install_test.sh ${CMAKE_BINARY_DIR} ${QUILLORY_APP_ID} ${PROJECT_VERSION})
  set_tests_properties(packaging.deb_install PROPERTIES LABELS integration SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
