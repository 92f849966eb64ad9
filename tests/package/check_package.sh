#!/usr/bin/env bash
# Checks a Glintara Debian package as a user would get it: unpacked into an
# empty root, its programs start from there, its picdump draws a metafile
# through the metafile renderer of the package and reads an AVI through its
# AVI module (the programs find both in their private folder, not in any
# build), and the desktop files are in place and valid.
#   check_package.sh PACKAGE.deb METAFILE.emf VIDEO.avi
set -euo pipefail
deb=$1
metafile=$2
video=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

fail() { echo "check_package: $*" >&2; exit 1; }

control=$(dpkg-deb --field "$deb" Depends)
grep -q 'libc6 (>= ' <<<"$control" || fail "Depends lacks the computed libraries: $control"
# The modules' libraries count too, though no program links them.
grep -q 'libavcodec' <<<"$control" || fail "Depends lacks the AVI module's libraries: $control"
grep -q 'libqt6multimedia' <<<"$control" || fail "Depends lacks the sound module's libraries: $control"
dpkg -x "$deb" "$root"
usr=$root/usr

for file in bin/glintara bin/picdump lib/glintara/glintara-metafile-renderer \
            lib/glintara/glintara-avi.so lib/glintara/glintara-sound.so \
            share/applications/glintara.desktop share/metainfo/org.glintara.glintara.metainfo.xml \
            share/man/man1/glintara.1.gz share/man/man1/picdump.1.gz share/doc/glintara/copyright \
            share/icons/hicolor/16x16/apps/glintara.png share/icons/hicolor/256x256/apps/glintara.png; do
  [ -e "$usr/$file" ] || fail "the package lacks /usr/$file"
done
[ ! -e "$usr/bin/glintara-metafile-renderer" ] || fail "the renderer belongs in the private folder"

version=$("$usr/bin/glintara" --version)
[[ $version =~ ^glintara\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "glintara --version said: $version"
"$usr/bin/glintara" --help | grep -q '^Usage: glintara' || fail "glintara --help shows no usage"

info=$("$usr/bin/picdump" info "$metafile") || fail "picdump info failed: $info"
grep -q '^class: TMetafile$' <<<"$info" || fail "picdump info said: $info"
"$usr/bin/picdump" render "$metafile" "$root/out.ppm" || fail "no metafile renderer found from the package"
[ -s "$root/out.ppm" ] || fail "the metafile rendered nothing"

info=$("$usr/bin/picdump" info "$video" 2>&1) || fail "no AVI module found from the package: $info"
grep -q '^class: TQxAVIImage$' <<<"$info" || fail "picdump info of an AVI said: $info"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/glintara.desktop" || fail "desktop entry not valid"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$usr/share/metainfo/org.glintara.glintara.metainfo.xml" >/dev/null ||
    fail "metainfo not valid"
fi
echo "check_package: $deb is sound"
