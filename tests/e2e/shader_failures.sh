# SPDX-License-Identifier: GPL-3.0-or-later
# Shader build failures that no driver here gives of itself, through the
# test build's hooks: a vertex stage that compiles but does not link, and a
# driver that gives an empty log. Each prints its one report on standard
# output and ends the run with status 1, before anything is drawn.
#   shader_failures.sh PROGRAM_WITH_TEST_HOOKS DIR
source "$(dirname "$0")/lib.sh" "$@"

# A compile would otherwise be taken from Mesa's cache and fail only at link.
export MESA_SHADER_CACHE_DISABLE=true
unlinkable=$'#version 430\nvoid vertexMain()\n{\n    gl_Position = vec4(0.0);\n}\n'
uncompilable=$'#version 430\nnot a shader\n'
xsession_start 1920x1080
# check WHAT VERTEX_SOURCE NO_LOG EXPECTED: the run with that stand-in
# vertex source, the log withheld when NO_LOG is set, must print EXPECTED
# as the whole of standard output, or, when EXPECTED is empty, the driver's
# own log.
check()
{
    local what=$1 source=$2 no_log=$3 expected=$4
    local settings=(STILLFRAME_TEST_VERTEX_SOURCE="$source")
    [[ -z $no_log ]] || settings+=(STILLFRAME_TEST_NO_LOG=1)
    start_program "${settings[@]}"
    expect_exit 1 120
    [[ -s $work/out ]] || fail "$what: nothing printed"
    if [[ -n $expected ]]; then
        [[ $(cat "$work/out") == "$expected" ]] || fail "$what: not the one-line report"
    else
        # The program's log: the linker's complaint about the missing main.
        grep -q 'main' "$work/out" || fail "$what: not the program's log"
        ! grep -q 'gave no log' "$work/out" || fail "$what: the log was left out"
    fi
    [[ $(timing_lines) == 0 ]] || fail "$what: a timing line was printed"
    echo "ok: $what: $(head -n 1 "$work/out")"
}

check "link failure" "$unlinkable" "" ""
check "link failure, empty log" "$unlinkable" 1 \
    "stillframe: the shader program failed to link (the driver gave no log)"
check "compile failure, empty log" "$uncompilable" 1 \
    "stillframe: the vertex shader failed to compile (the driver gave no log)"
