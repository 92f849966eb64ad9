#!/usr/bin/env bash
# Regenerates suite_expected.txt from the PNG suite with libpng (run by hand;
# the test only reads the committed result).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=${1:-$here/../data/pngsuite}
tool=$(mktemp)
trap 'rm -f "$tool"' EXIT
cc -O2 -o "$tool" "$here/make_expected.c" -lpng -lz -lm
(cd "$suite" && ls [!x]*.png) | sed "s|^|$suite/|" | xargs "$tool" > "$here/suite_expected.txt"
