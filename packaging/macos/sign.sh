#!/usr/bin/env bash
# Signs Quillory.app for the hardened runtime, inside out: every library, framework and
# plug-in that deploy_bundle copied in, then the app with its entitlements.
#   QUILLORY_SIGN_IDENTITY="Developer ID Application: Name (TEAMID)" packaging/macos/sign.sh <Quillory.app>
#
# Use one stable identity for every build: macOS ties the Accessibility permission and the
# Keychain items' access to the signature's identity, so an app signed by the same
# certificate keeps them across rebuilds, while an ad-hoc signature ("-", allowed for checks
# only) changes with every build and the user has to grant them again. Without a Developer ID,
# make a self-signed "Code Signing" certificate once (Keychain Access > Certificate Assistant
# > Create a Certificate) and name it here. The identity comes from the environment only.
set -euo pipefail
app="${1:?usage: sign.sh <path to Quillory.app>}"
identity="${QUILLORY_SIGN_IDENTITY:?set QUILLORY_SIGN_IDENTITY to the signing identity (see the comment in this script)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
entitlements="$here/Quillory.entitlements"
[ -d "$app/Contents/MacOS" ] || { echo "not an application bundle: $app" >&2; exit 1; }

# A secure timestamp needs a real identity (and the network); ad-hoc signatures have none.
if [ "$identity" = "-" ]; then timestamp=(--timestamp=none); else timestamp=(--timestamp); fi
sign() { codesign --force --options runtime "${timestamp[@]}" --sign "$identity" "$@"; }

# Nested code first: loose libraries and plug-ins, then whole frameworks.
while IFS= read -r -d '' library; do
  sign "$library"
done < <(find "$app/Contents" \( -name '*.dylib' -o -name '*.so' \) -type f -print0)
while IFS= read -r -d '' framework; do
  sign "$framework"
done < <(find "$app/Contents/Frameworks" -maxdepth 1 -name '*.framework' -print0 2>/dev/null)
sign --entitlements "$entitlements" "$app"

codesign --verify --strict --deep --verbose=2 "$app"
echo "signed $app as '$identity'"
