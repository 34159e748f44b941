# Build settings. Every outside address and identifier lives here so that a build
# (or a test) can point the app elsewhere without touching the code.
option(QUILLORY_BUILD_TESTS "Build the unit and integration tests" ON)
option(QUILLORY_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(QUILLORY_WERROR "Treat warnings as errors" ON)
option(QUILLORY_FUZZ "Build the libFuzzer targets (needs clang; see the fuzz preset)" OFF)
set(QUILLORY_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address,undefined' or 'thread'")

set(QUILLORY_APP_ID "app.quillory.Quillory" CACHE STRING "Reverse-domain identifier (credential service, launch agent label)")
set(QUILLORY_GROQ_API_URL "https://api.groq.com" CACHE STRING "Base address of Groq's API (no trailing slash)")
set(QUILLORY_GEMINI_API_URL "https://generativelanguage.googleapis.com" CACHE STRING "Base address of the Gemini API")
set(QUILLORY_TTS_API_URL "https://texttospeech.googleapis.com" CACHE STRING "Base address of Google Cloud Text-to-Speech")
set(QUILLORY_YOUTUBE_URL "https://www.youtube.com" CACHE STRING "Base address of YouTube (caption fetcher)")
set(QUILLORY_YOUTUBE_ANDROID_CLIENT_VERSION "20.10.38" CACHE STRING "InnerTube ANDROID client version used for caption lookups")
set(QUILLORY_UPDATES_URL "https://quillory.app/releases.json" CACHE STRING "Address of the release manifest")
# The Apple developer Team ID whose "Developer ID Installer" signature an update package must
# carry before it is opened (macOS). Empty: every downloaded package is refused.
set(QUILLORY_MAC_TEAM_ID "" CACHE STRING "Apple Team ID (10 upper-case letters or digits) that must sign update packages")
if(QUILLORY_MAC_TEAM_ID AND NOT QUILLORY_MAC_TEAM_ID MATCHES "^[A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9]$")
  message(FATAL_ERROR "QUILLORY_MAC_TEAM_ID must be 10 upper-case letters or digits, not '${QUILLORY_MAC_TEAM_ID}'")
endif()
if(APPLE AND NOT QUILLORY_MAC_TEAM_ID)
  message(WARNING "QUILLORY_MAC_TEAM_ID is empty: this build will refuse every update package")
endif()
set(QUILLORY_WEBSITE_URL "quillory.app" CACHE STRING "The product's web address (watermark)")
set(QUILLORY_VAD_MODEL_URL "https://github.com/snakers4/silero-vad/raw/master/src/silero_vad/data/silero_vad.onnx"
    CACHE STRING "Download address of the published Silero VAD model, printed when the model is missing")

# Packaging (the Team ID that signs update packages is QUILLORY_MAC_TEAM_ID above).
set(QUILLORY_PACKAGE_MAINTAINER "The Quillory developers <hello@quillory.app>" CACHE STRING "Maintainer field of the .deb")
set(QUILLORY_RELEASE_DATE "2026-12-15" CACHE STRING "Release date of this version (AppStream metadata), YYYY-MM-DD")

set(QUILLORY_THIRD_PARTY_DIR "${CMAKE_SOURCE_DIR}/third_party" CACHE PATH "Folder the set-up script fills (ONNX Runtime, model)")

if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
endif()

if(QUILLORY_SANITIZE)
  add_compile_options(-fsanitize=${QUILLORY_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${QUILLORY_SANITIZE})
  if(QUILLORY_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
