#!/usr/bin/env bash
# Regenerates the app's own icons and cue sounds in resources/assets/. Run by hand when the
# artwork changes and commit the results; the build and the app never run it.
# Needs ImageMagick (convert), sox and lame; the application icon needs rsvg-convert
# (librsvg2-bin) and png2icns (icnsutils).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/assets"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A microphone glyph (capsule head, cradle arc, stem and foot) drawn at 8x the size and
# scaled down for smooth edges. $1 colour, $2 output, $3 size in pixels.
icon() {
  local colour="$1" file="$2" size="$3" big=$(( $3 * 8 ))
  local s=$(( big / 22 ))   # one "point" of the 22-point design
  convert -size "${big}x${big}" xc:none -fill none -stroke "$colour" -strokewidth $(( s * 2 )) \
    -draw "fill $colour stroke none roundrectangle $(( s * 7 )),$(( s * 2 )) $(( s * 15 )),$(( s * 13 )) $(( s * 4 )),$(( s * 4 ))" \
    -draw "stroke-linecap round path 'M $(( s * 4 )),$(( s * 10 )) A $(( s * 7 )),$(( s * 7 )) 0 0,0 $(( s * 18 )),$(( s * 10 ))'" \
    -draw "stroke-linecap round line $(( s * 11 )),$(( s * 17 )) $(( s * 11 )),$(( s * 20 ))" \
    -draw "stroke-linecap round line $(( s * 7 )),$(( s * 20 )) $(( s * 15 )),$(( s * 20 ))" \
    -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$file"
}

for variant in "white:#FFFFFF" "blue:#0169FC" "green:#7ADB7C"; do
  name="${variant%%:*}" colour="${variant#*:}"
  icon "$colour" "$out/icon_${name}.png" 22
  icon "$colour" "$out/icon_${name}@2x.png" 44
done

# Two short soft cues: a rising pair of tones to start, a falling pair to stop.
cue() {  # $1 first Hz, $2 second Hz, $3 output
  sox -n -r 44100 -c 1 -b 16 "$work/a.wav" synth 0.07 sine "$1" fade q 0.005 0.07 0.03 gain -9
  sox -n -r 44100 -c 1 -b 16 "$work/b.wav" synth 0.11 sine "$2" fade q 0.005 0.11 0.08 gain -9
  sox "$work/a.wav" "$work/b.wav" "$work/cue.wav"
  lame --quiet -b 96 "$work/cue.wav" "$3"
}
cue 660 990 "$out/sound_start.mp3"
cue 990 660 "$out/sound_stop.mp3"

# The application icon (launcher, About, Finder): rendered from packaging/icons/quillory.svg
# for the hicolor theme and as the macOS bundle's Quillory.icns.
icons="$root/packaging/icons"
rsvg-convert -w 256 -h 256 "$icons/quillory.svg" -o "$icons/quillory-256.png"
for size in 16 32 128 256 512; do rsvg-convert -w "$size" -h "$size" "$icons/quillory.svg" -o "$work/icon_$size.png"; done
png2icns "$icons/Quillory.icns" "$work"/icon_{16,32,128,256,512}.png >/dev/null

ls -l "$out" "$icons"
