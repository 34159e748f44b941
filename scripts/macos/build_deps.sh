#!/usr/bin/env bash
# The libraries the application bundle carries, built for (or published for) the oldest macOS
# the bundle promises, into one prefix. Homebrew's bottles are built for the runner's own
# macOS and declare it as their minimum, so a bundle carrying them would not start on older
# systems. Unit tests keep using Homebrew; only the bundle needs this.
#
#   build_deps.sh <prefix>        (MACOSX_DEPLOYMENT_TARGET, default 13.0)
#
# - PCRE2, utf8proc, PortAudio and libFLAC: built from their release tags with CMake.
# - ONNX Runtime: Microsoft's release archive (library and matching headers); 1.20.1 is the
#   last release published for macOS older than 13.3.
# - Qt: the Qt Company's binaries through aqtinstall, which support macOS 12 and later.
# scripts/macos/check_minimum_system.sh then checks what ended up in the bundle.
set -euo pipefail

prefix="${1:?usage: build_deps.sh <prefix>}"
export MACOSX_DEPLOYMENT_TARGET="${MACOSX_DEPLOYMENT_TARGET:-13.0}"
PCRE2_TAG=pcre2-10.44
UTF8PROC_TAG=v2.9.0
PORTAUDIO_TAG=v19.7.0
FLAC_TAG=1.4.3
ORT_VERSION=1.20.1
QT_VERSION=6.8.3
AQTINSTALL_VERSION=3.2.1

mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log() { printf '[deps] %s\n' "$*"; }

# A CMake project from a git tag, built and installed as shared libraries into the prefix.
cmake_project() {  # name, repository, tag, extra CMake arguments...
  local name="$1" repository="$2" tag="$3"
  shift 3
  log "$name $tag for macOS $MACOSX_DEPLOYMENT_TARGET"
  git clone --quiet --depth 1 --branch "$tag" "$repository" "$work/$name"
  cmake -S "$work/$name" -B "$work/$name/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_NAME_DIR="$prefix/lib" \
    -DCMAKE_OSX_DEPLOYMENT_TARGET="$MACOSX_DEPLOYMENT_TARGET" -DCMAKE_OSX_ARCHITECTURES=arm64 \
    -DBUILD_SHARED_LIBS=ON "$@" >/dev/null
  cmake --build "$work/$name/build" -j "$(sysctl -n hw.ncpu)" >/dev/null
  cmake --install "$work/$name/build" >/dev/null
}

cmake_project pcre2 https://github.com/PCRE2Project/pcre2.git "$PCRE2_TAG" \
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
  -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_TESTS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF
cmake_project utf8proc https://github.com/JuliaStrings/utf8proc.git "$UTF8PROC_TAG"
cmake_project portaudio https://github.com/PortAudio/portaudio.git "$PORTAUDIO_TAG" \
  -DPA_BUILD_SHARED=ON -DPA_BUILD_STATIC=OFF
cmake_project flac https://github.com/xiph/flac.git "$FLAC_TAG" \
  -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF

# The build finds these through pkg-config; a missing file would let it fall back to
# Homebrew's copy, built for the runner's macOS.
for module in libpcre2-8 libutf8proc portaudio-2.0 flac; do
  [ -f "$prefix/lib/pkgconfig/$module.pc" ] || { echo "$module.pc was not installed into $prefix" >&2; exit 1; }
done

log "ONNX Runtime $ORT_VERSION"
archive="onnxruntime-osx-arm64-$ORT_VERSION"
curl --fail --silent --show-error --location --output "$work/$archive.tgz" \
  "https://github.com/microsoft/onnxruntime/releases/download/v$ORT_VERSION/$archive.tgz"
log "$(shasum -a 256 "$work/$archive.tgz")"
tar -xzf "$work/$archive.tgz" -C "$work"
mkdir -p "$prefix/include" "$prefix/lib"
cp -R "$work/$archive/include/." "$prefix/include/"
cp -R "$work/$archive/lib/." "$prefix/lib/"
# The library names itself by @rpath; the bundle step rewrites it once copied.

log "Qt $QT_VERSION"
python3 -m venv "$work/aqt"
"$work/aqt/bin/pip" install --quiet "aqtinstall==$AQTINSTALL_VERSION"
"$work/aqt/bin/aqt" install-qt mac desktop "$QT_VERSION" clang_64 --outputdir "$prefix/qt" >/dev/null
log "done: Qt in $prefix/qt/$QT_VERSION/macos, the rest in $prefix"
