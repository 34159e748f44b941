# Third-party libraries. The core may only link what is found here under "core".
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
# The history: Debian's libsqlite3-dev, the SDK's system library on macOS (both with FTS5).
find_package(SQLite3 REQUIRED)

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)

# ONNX Runtime: a system package where one exists (Homebrew, Debian 13), otherwise the
# library and headers the set-up script placed under third_party/onnxruntime.
find_path(ONNXRUNTIME_INCLUDE_DIR onnxruntime_cxx_api.h
  HINTS ${QUILLORY_THIRD_PARTY_DIR}/onnxruntime/include
  PATH_SUFFIXES onnxruntime onnxruntime/core/session)
find_library(ONNXRUNTIME_LIBRARY NAMES onnxruntime libonnxruntime.so.1
  HINTS ${QUILLORY_THIRD_PARTY_DIR}/onnxruntime/lib)
if(NOT ONNXRUNTIME_INCLUDE_DIR OR NOT ONNXRUNTIME_LIBRARY)
  message(FATAL_ERROR "ONNX Runtime not found: run scripts/setup.sh first")
endif()
add_library(onnxruntime::onnxruntime SHARED IMPORTED)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION ${ONNXRUNTIME_LIBRARY}
  IMPORTED_NO_SONAME FALSE
  INTERFACE_INCLUDE_DIRECTORIES ${ONNXRUNTIME_INCLUDE_DIR})

# The model file the app loads at start (copied next to the resources at build time).
set(QUILLORY_VAD_MODEL_SOURCE ${QUILLORY_THIRD_PARTY_DIR}/silero_vad.onnx)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
if(NOT APPLE)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  find_package(X11 REQUIRED)
  pkg_check_modules(XI REQUIRED IMPORTED_TARGET xi)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
endif()

if(QUILLORY_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The loopback HTTPS servers of the tests make their certificates with OpenSSL.
  find_package(OpenSSL 3 REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h)
  # cpp-httplib is header-only on Homebrew but a compiled library on Debian (whose header
  # then only declares); quillory_httplib links whichever form is installed.
  add_library(quillory_httplib INTERFACE)
  pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  if(HTTPLIB_FOUND AND HTTPLIB_LINK_LIBRARIES)
    target_link_libraries(quillory_httplib INTERFACE PkgConfig::HTTPLIB)
  else()
    target_include_directories(quillory_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
    target_compile_definitions(quillory_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  endif()
  target_link_libraries(quillory_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto)
endif()
if(QUILLORY_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
