#!/usr/bin/env bash
# Regenerates data/bmp-expected.txt: for each BMP of the suite under tests/data that
# the reference decoder (ImageMagick) reads, the size and an FNV-1a 64 hash
# of its 8-bit RGB pixels, top row first. Run once by hand; the test reads
# only the committed result.
#
# Two damaged files are measured on a repaired copy (planes set to 1; the
# oversized colour count set to 0 so that 256 entries are read), because the
# reference refuses them as they are while this reader accepts them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=${1:-$here/../data/bmp}
convert=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

repair() {  # file field-offset little-endian-value
    python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
path, offset, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(open(path, 'rb').read())
size = 2 if offset == 26 else 4
data[offset:offset + size] = value.to_bytes(size, 'little')
open(path, 'wb').write(data)
PY
}

hash_rgb() {
    python3 -c '
import sys
h = 0xcbf29ce484222325
for b in sys.stdin.buffer.read():
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print("%016x" % h)'
}

out=$here/data/bmp-expected.txt
: > "$out"
for path in "$suite"/*.bmp; do
    name=$(basename "$path")
    source=$path
    case $name in
        lenient_badplanes.bmp) cp "$path" "$tmp/$name"; repair "$tmp/$name" 26 1; source=$tmp/$name ;;
        lenient_pal8oversizepal.bmp) cp "$path" "$tmp/$name"; repair "$tmp/$name" 46 0; source=$tmp/$name ;;
    esac
    # Warnings (damaged but decodable files) still give pixels: keep them
    # whenever the output has the full size.
    size=$("$convert" "$source" -format '%w %h' info: 2>/dev/null || true)
    "$convert" "$source" -depth 8 rgb:"$tmp/pixels" 2>/dev/null || true
    read -r width height <<< "${size:-0 0}"
    if [ ! -s "$tmp/pixels" ] || [ "$(stat -c %s "$tmp/pixels")" -ne $((width * height * 3)) ]; then
        echo "$name none" >> "$out"
        rm -f "$tmp/pixels"
        continue
    fi
    hash=$(hash_rgb < "$tmp/pixels")
    rm -f "$tmp/pixels"
    echo "$name $size $hash" >> "$out"
done
