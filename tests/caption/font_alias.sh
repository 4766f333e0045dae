# SPDX-License-Identifier: GPL-3.0-or-later
# The project's own font alias, whatever the machine has merged already:
# Ghostscript, given a font map that holds only data/'s alias, must resolve
# the caption's font name to DejaVu Sans Condensed.
#   font_alias.sh GHOSTSCRIPT ALIAS_FILE
set -euo pipefail
gs=$1
alias_file=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$alias_file" "$work/Fontmap"
got=$("$gs" -q -dNODISPLAY -dBATCH -dNOPAUSE -sFONTMAP="$work/Fontmap" \
    -c '/DejaVu-Sans-Semi-Condensed findfont /FontInfo get /FullName get =' 2>&1) || true
if [[ $got != "DejaVu Sans Condensed" ]]; then
    echo "FAIL: with only $alias_file as its font map, Ghostscript gives: $got" >&2
    exit 1
fi
echo "ok: the alias resolves DejaVu-Sans-Semi-Condensed to $got"
