#!/usr/bin/env bash
# Remakes the metafile fixtures; run by hand, the tests read the committed
# files. The drawings under sources/ were exported by Inkscape 1.2.2 (Debian
# package 1.2.2-2+deb12u1, installed with apt-get only to make these files)
# to Windows metafiles (placeable) and enhanced metafiles; clipart.png is the
# same drawing as a PNG of the same size, for the benchmark. The hand-built
# files come from make_handmade.py, make_text.py and make_stretches.py (see
# their notes); the plots from sources/plots.gp through gnuplot 5.4 (Debian package
# gnuplot-nox, installed only to make them). The files under wmf/ and emf/
# also seed the fuzz targets wmf and emf.
set -euo pipefail
cd "$(dirname "$0")"
for name in shapes bitmap clipart; do
  inkscape "sources/$name.svg" --export-filename="wmf/$name.wmf"
  inkscape "sources/$name.svg" --export-filename="emf/$name.emf"
done
inkscape sources/clipart.svg --export-filename=clipart.png
python3 make_handmade.py
python3 make_text.py
python3 make_stretches.py
gnuplot sources/plots.gp
