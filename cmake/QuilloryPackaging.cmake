# How Quillory is installed and packaged:
#   Linux  `cmake --install` puts the program in <prefix>/bin beside its resources in
#          <prefix>/share/quillory/resources (the layout the run-mode detection looks for),
#          with a desktop entry, the icon in the hicolor theme and AppStream metadata;
#          `cpack -G DEB` makes a .deb of the same files.
#   macOS  the program is built as Quillory.app with its resources in
#          Contents/Resources/quillory_app/resources; `deploy_bundle` copies Qt into it.
#          Signing, notarising and the installer package: packaging/macos/*.sh.
# The Info.plist is generated on every platform, so its keys are checked anywhere.
include(GNUInstallDirs)

set(QUILLORY_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUILLORY_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
# The installed copies are real files even where the checkout holds links to them.
file(REAL_PATH ${QUILLORY_VAD_MODEL_SOURCE} QUILLORY_VAD_MODEL_FILE)
file(GLOB QUILLORY_ASSET_FILES CONFIGURE_DEPENDS ${QUILLORY_RESOURCE_DIR}/assets/*)

# ---- macOS bundle metadata (generated everywhere) ----
if(APPLE)
  set(QUILLORY_BUNDLE_EXECUTABLE Quillory)
else()
  set(QUILLORY_BUNDLE_EXECUTABLE quillory)
endif()
set(QUILLORY_MACOS_MINIMUM_VERSION ${CMAKE_OSX_DEPLOYMENT_TARGET})
set(QUILLORY_INFO_PLIST ${CMAKE_BINARY_DIR}/packaging/macos/Info.plist)
configure_file(${QUILLORY_PACKAGING_DIR}/macos/Info.plist.in ${QUILLORY_INFO_PLIST} @ONLY)

if(APPLE)
  set_target_properties(quillory PROPERTIES
    OUTPUT_NAME ${QUILLORY_BUNDLE_EXECUTABLE}
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${QUILLORY_INFO_PLIST})
  # Resources where the run-mode detection looks for them.
  set(bundle_resources Resources/quillory_app/resources)
  target_sources(quillory PRIVATE ${QUILLORY_VAD_MODEL_FILE} ${QUILLORY_ASSET_FILES}
                                  ${QUILLORY_PACKAGING_DIR}/icons/Quillory.icns)
  set_source_files_properties(${QUILLORY_VAD_MODEL_FILE} TARGET_DIRECTORY quillory
    PROPERTIES MACOSX_PACKAGE_LOCATION ${bundle_resources})
  set_source_files_properties(${QUILLORY_ASSET_FILES} TARGET_DIRECTORY quillory
    PROPERTIES MACOSX_PACKAGE_LOCATION ${bundle_resources}/assets)
  set_source_files_properties(${QUILLORY_PACKAGING_DIR}/icons/Quillory.icns TARGET_DIRECTORY quillory
    PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  # The model's file name inside the bundle must be the one the app opens.
  get_filename_component(model_name ${QUILLORY_VAD_MODEL_FILE} NAME)
  if(NOT model_name STREQUAL "silero_vad.onnx")
    message(FATAL_ERROR "the model file must be named silero_vad.onnx, not ${model_name}")
  endif()

  # Qt's frameworks and plugins, and the Homebrew libraries, copied into the bundle.
  find_program(QUILLORY_MACDEPLOYQT macdeployqt HINTS ${Qt6_DIR}/../../../bin)
  if(NOT QUILLORY_MACDEPLOYQT)
    message(WARNING "macdeployqt not found: the deploy_bundle target will fail")
    set(QUILLORY_MACDEPLOYQT ${CMAKE_COMMAND} -E false)
  endif()
  add_custom_target(deploy_bundle
    COMMAND ${QUILLORY_MACDEPLOYQT} $<TARGET_BUNDLE_DIR:quillory> -always-overwrite
    DEPENDS quillory
    COMMENT "Copying Qt and the libraries into Quillory.app"
    VERBATIM)
  install(TARGETS quillory BUNDLE DESTINATION .)
  return()
endif()

# ---- Linux: install layout ----
install(TARGETS quillory RUNTIME DESTINATION bin)
install(FILES ${QUILLORY_VAD_MODEL_FILE} DESTINATION share/quillory/resources RENAME silero_vad.onnx)
install(FILES ${QUILLORY_ASSET_FILES} DESTINATION share/quillory/resources/assets)

# ONNX Runtime from the set-up script (no system package) travels with the program.
file(REAL_PATH ${QUILLORY_THIRD_PARTY_DIR} third_party_real)
file(REAL_PATH ${ONNXRUNTIME_LIBRARY} onnxruntime_real)
string(FIND "${onnxruntime_real}" "${third_party_real}/" in_third_party)
set(QUILLORY_PRIVATE_LIBRARY_DIR lib/quillory)
if(in_third_party EQUAL 0)
  install(FILES ${onnxruntime_real} DESTINATION ${QUILLORY_PRIVATE_LIBRARY_DIR} RENAME libonnxruntime.so.1)
  set_target_properties(quillory PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUILLORY_PRIVATE_LIBRARY_DIR}")
  set(QUILLORY_BUNDLES_ONNXRUNTIME TRUE)
endif()

# Desktop entry, metadata and icon, named after the application identifier.
string(REGEX REPLACE "\\.[^.]+$" "" QUILLORY_APP_ID_DOMAIN "${QUILLORY_APP_ID}")
set(QUILLORY_INSTALLED_PROGRAM "@QUILLORY_INSTALLED_PROGRAM@")  # filled in at install time
set(desktop_template ${CMAKE_BINARY_DIR}/packaging/linux/${QUILLORY_APP_ID}.desktop.in)
configure_file(${QUILLORY_PACKAGING_DIR}/linux/quillory.desktop.in ${desktop_template} @ONLY)
configure_file(${QUILLORY_PACKAGING_DIR}/linux/quillory.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/linux/${QUILLORY_APP_ID}.metainfo.xml @ONLY)
# The entry names the program by its installed path, known only once the prefix is (it may
# be given to `cmake --install --prefix`).
install(CODE "
  set(QUILLORY_DESKTOP_TEMPLATE \"${desktop_template}\")
  set(QUILLORY_DESKTOP_OUTPUT \"${CMAKE_BINARY_DIR}/packaging/linux/install/${QUILLORY_APP_ID}.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/scripts/install_desktop_entry.cmake\")
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/linux/${QUILLORY_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUILLORY_PACKAGING_DIR}/icons/quillory.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${QUILLORY_APP_ID}.svg)
install(FILES ${QUILLORY_PACKAGING_DIR}/icons/quillory-256.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME ${QUILLORY_APP_ID}.png)

# ---- Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VENDOR "The Quillory developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hold-to-talk dictation in the system tray")
set(CPACK_PACKAGE_DESCRIPTION
  "Hold the hotkey, speak and let go: the recording is transcribed by a cloud speech-to-text\n\
service, tidied or translated by a language model, and pasted into the focused application.\n\
Spoken AI commands edit, answer or read aloud the selected text. Bring your own Groq key.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLORY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUILLORY_WEBSITE_URL}")
# The shared libraries the program links come from dpkg-shlibdeps; the rest it runs or loads:
# Qt's X11 platform plugin, libcurl (opened by the first request), paplay for sounds,
# xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUILLORY_BUNDLES_ONNXRUNTIME)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/packaging/onnxruntime)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/onnxruntime)
  file(CREATE_LINK ${onnxruntime_real} ${CMAKE_BINARY_DIR}/packaging/onnxruntime/libonnxruntime.so.1 SYMBOLIC)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcurl4, pulseaudio-utils, xdg-utils")
# A Secret Service provider keeps the API keys; the freedesktop sound theme has the cues
# played when the app's own sound files are missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc, sound-theme-freedesktop")
include(CPack)
