# SPDX-License-Identifier: GPL-3.0-or-later
# A context below OpenGL 4.3: the fragment stage (compiled first) fails, its
# log alone is printed, the vertex stage is never compiled, status 1.
# Mesa's shader cache is off: a cached compile would be deferred to link
# time and fail there instead.
source "$(dirname "$0")/lib.sh" "$@"

xsession_start 1920x1080
start_program MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330 MESA_SHADER_CACHE_DISABLE=true
expect_exit 1 120
grep -q 'GLSL 4.20 is not supported' "$work/out" || fail "no fragment shader log"
! grep -q '4.30' "$work/out" || fail "the vertex stage was compiled too"
[[ $(timing_lines) == 0 ]] || fail "a timing line was printed"
echo "ok: $(head -n 1 "$work/out")"
