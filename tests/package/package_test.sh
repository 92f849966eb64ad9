#!/usr/bin/env bash
# Makes the Debian package of a build with cpack, into a folder of its own,
# and checks it with check_package.sh.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/glintara_*_"$(dpkg --print-architecture)".deb)
bash "$source/tests/package/check_package.sh" "$deb" "$source/tests/graphics/metafile/data/emf/rect.emf" \
  "$source/tests/avifile/data/mjpeg.avi"
