#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as Debian builds packages (dpkg-buildpackage
# driving debhelper), from a copy of the source tree so that the tree stays
# clean; the results land in OUTDIR (default build-deb/ in the tree).
#   scripts/package.sh [OUTDIR]      the binary package (.deb, .changes)
#   scripts/package.sh -S [OUTDIR]   the source package (.dsc, .tar.xz)
#   scripts/package.sh --copy DIR    only the copy of the source, at DIR
set -euo pipefail
# Paths given are taken from where the script was called.
here=$PWD
cd "$(dirname "$0")/.."

# The files of the source, copied to DIR: in a git checkout, those git
# knows or would take (never build trees or other ignored files), else the
# whole tree.
copy_source()
{
    mkdir -p "$1"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do
                [[ -e $file ]] && printf '%s\0' "$file"
            done | tar --null -T - -cf - | tar -xf - -C "$1"
    else
        tar --exclude='./build*' --exclude=./obj-\* -cf - . | tar -xf - -C "$1"
    fi
}

kind=-b
case ${1:-} in
    -S) kind=-S; shift ;;
    --copy) copy_source "$(cd "$here" && realpath -m "$2")"; exit 0 ;;
esac
out=$PWD/build-deb
[[ -z ${1:-} ]] || out=$(cd "$here" && realpath -m "$1")
scripts/setup.sh --package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy_source "$work/stillframe"
(cd "$work/stillframe" && dpkg-buildpackage -us -uc -jauto "$kind")
mkdir -p "$out"
find "$work" -maxdepth 1 -type f -exec mv -t "$out" {} +
echo "package: built into $out:"
ls "$out"
