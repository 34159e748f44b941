#!/usr/bin/env bash
# Makes the signed installer package the updater downloads: Quillory.app installed to
# /Applications, signed with a Developer ID Installer identity whose Team ID the app was
# built to trust (the CMake setting QUILLORY_MAC_TEAM_ID).
#   QUILLORY_INSTALLER_IDENTITY="Developer ID Installer: Name (TEAMID)" \
#   QUILLORY_MAC_TEAM_ID=TEAMID packaging/macos/make_pkg.sh <signed Quillory.app> <output .pkg>
set -euo pipefail
app="${1:?usage: make_pkg.sh <Quillory.app> <output.pkg>}"
output="${2:?usage: make_pkg.sh <Quillory.app> <output.pkg>}"
identity="${QUILLORY_INSTALLER_IDENTITY:?set QUILLORY_INSTALLER_IDENTITY to a Developer ID Installer identity}"
team="${QUILLORY_MAC_TEAM_ID:?set QUILLORY_MAC_TEAM_ID to the Team ID the app checks update packages against}"
info="$app/Contents/Info.plist"
bundle_id="$(/usr/libexec/PlistBuddy -c 'Print :CFBundleIdentifier' "$info")"
version="$(/usr/libexec/PlistBuddy -c 'Print :CFBundleShortVersionString' "$info")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

codesign --verify --strict --deep "$app"
mkdir -p "$work/root"
ditto "$app" "$work/root/$(basename "$app")"
# The component list pins the bundle to /Applications: no relocation to another copy found on disk.
pkgbuild --analyze --root "$work/root" "$work/components.plist"
/usr/libexec/PlistBuddy -c 'Set :0:BundleIsRelocatable false' "$work/components.plist"
pkgbuild --root "$work/root" --component-plist "$work/components.plist" --install-location /Applications \
  --identifier "$bundle_id" --version "$version" "$work/unsigned.pkg"
productsign --sign "$identity" --timestamp "$work/unsigned.pkg" "$output"

# The check the updater makes before it opens a package.
signature="$(pkgutil --check-signature "$output")"
echo "$signature"
grep -q "($team)" <<<"$signature" || { echo "the package is not signed by Team ID $team" >&2; exit 1; }
echo "made $output (version $version)"
