# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file with comments names its licence in its header comment:
# an SPDX-License-Identifier line within its first three lines (after a
# #! or #version line). Files without comments (images, the golden, data
# files) are covered by debian/copyright.
#   licence_lines.sh SOURCE_DIR
set -euo pipefail
cd "$1"
missing=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard)
else
    mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi
for file in "${files[@]}"; do
    [[ -e $file ]] || continue
    case $file in
        *.cpp | *.h | *.glsl | *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | .ci/run | \
            debian/rules | debian/*.postinst | debian/*.postrm | debian/tests/*) ;;
        *) continue ;;
    esac
    [[ $file == debian/tests/control ]] && continue
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || missing+=("$file")
done
if ((${#missing[@]})); then
    printf 'FAIL: no SPDX-License-Identifier line in %s\n' "${missing[@]}" >&2
    exit 1
fi
echo "ok: ${#files[@]} files looked at, every source file with comments names its licence"
