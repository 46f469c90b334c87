#!/usr/bin/env bash
# Draws the packaging icons in app/icons/ from the logo's mark (ui/public/favicon.svg, the page's
# icon): 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.icns (macOS) and icon.ico (Windows).
# The icons are kept in the repository; run this again after the mark changes.
# Needs rsvg-convert (Debian package librsvg2-bin), ImageMagick's convert and Node.js.
set -euo pipefail
cd "$(dirname "$0")/../.."
mark=ui/public/favicon.svg
out=app/icons
for tool in rsvg-convert convert node; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool is missing (rsvg-convert: apt-get install librsvg2-bin)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for px in 16 24 32 48 64 128 256 512 1024; do
  rsvg-convert --width "$px" --height "$px" --keep-aspect-ratio "$mark" -o "$work/$px.png"
done

mkdir -p "$out"
cp "$work/32.png" "$out/32x32.png"
cp "$work/128.png" "$out/128x128.png"
cp "$work/256.png" "$out/128x128@2x.png"
node tools/icons/icns.mjs "$out/icon.icns" \
  icp4="$work/16.png" icp5="$work/32.png" ic11="$work/32.png" ic12="$work/64.png" \
  ic07="$work/128.png" ic13="$work/256.png" ic08="$work/256.png" ic14="$work/512.png" \
  ic09="$work/512.png" ic10="$work/1024.png"
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" "$out/icon.ico"
ls -l "$out"
