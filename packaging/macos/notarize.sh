#!/usr/bin/env bash
# Sends a signed Quillory.app or installer package to Apple's notary service, waits for the
# verdict and staples the ticket to it, so Gatekeeper accepts it offline.
#   QUILLORY_NOTARY_PROFILE=<keychain profile> packaging/macos/notarize.sh <Quillory.app | Quillory.pkg>
# The profile holds the credentials in the login Keychain, made once with
#   xcrun notarytool store-credentials <profile> --apple-id <id> --team-id <TEAMID>
# (it asks for an app-specific password). Nothing secret is passed on the command line.
set -euo pipefail
item="${1:?usage: notarize.sh <Quillory.app | Quillory.pkg>}"
profile="${QUILLORY_NOTARY_PROFILE:?set QUILLORY_NOTARY_PROFILE to a notarytool keychain profile}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

upload="$item"
if [ -d "$item" ]; then
  # An app goes up as a zip archive that keeps its symbolic links and extended attributes.
  upload="$work/$(basename "$item").zip"
  ditto -c -k --keepParent "$item" "$upload"
fi
xcrun notarytool submit "$upload" --keychain-profile "$profile" --wait --timeout 30m
xcrun stapler staple "$item"
xcrun stapler validate "$item"
if [ -d "$item" ]; then spctl --assess --type execute --verbose=2 "$item"; else spctl --assess --type install --verbose=2 "$item"; fi
