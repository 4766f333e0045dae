#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as Debian builds packages (dpkg-buildpackage
# driving debhelper), from a copy of the source tree so that the tree stays
# clean; the results land in OUTDIR (default build-deb/).
#   scripts/package.sh [OUTDIR]      the binary package (.deb, .changes)
#   scripts/package.sh -S [OUTDIR]   the source package (.dsc, .tar.xz)
set -euo pipefail
cd "$(dirname "$0")/.."

kind=-b
if [[ ${1:-} == -S ]]; then
    kind=-S
    shift
fi
out=$(realpath -m "${1:-build-deb}")
scripts/setup.sh --package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stillframe"
# The files of the source: in a git checkout, those git knows or would
# take (never build trees or other ignored files), else the whole tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [[ -e $file ]] && printf '%s\0' "$file"
        done | tar --null -T - -cf - | tar -xf - -C "$work/stillframe"
else
    tar --exclude='./build*' --exclude=./obj-\* -cf - . | tar -xf - -C "$work/stillframe"
fi
(cd "$work/stillframe" && dpkg-buildpackage -us -uc -jauto "$kind")
mkdir -p "$out"
find "$work" -maxdepth 1 -type f -exec mv -t "$out" {} +
echo "package: built into $out:"
ls "$out"
