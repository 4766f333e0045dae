# SPDX-License-Identifier: GPL-3.0-or-later
# No OpenGL context to be had: the run ends within seconds with one line on
# standard error naming the toolkit's reason, nothing on standard output,
# and status 1.
#   no_gl.sh PROGRAM DIR no_glx     an X server without the GLX extension
#   no_gl.sh PROGRAM DIR disabled   GL turned off in the toolkit (GDK_GL)
source "$(dirname "$0")/lib.sh" "$1" "$2"
mode=$3

case $mode in
    no_glx)
        xsession_start_server 1920x1080 -extension GLX && xsession_wm
        start_program
        reason="No GL implementation is available"
        ;;
    disabled)
        xsession_start 1920x1080
        start_program GDK_GL=disable
        reason="GL support disabled via GDK_DEBUG"
        ;;
    *) fail "unknown mode $mode" ;;
esac
expect_exit 1 60
[[ $(cat "$work/err") == "stillframe: cannot create an OpenGL context: $reason" ]] ||
    fail "not the one line naming the reason"
[[ ! -s $work/out ]] || fail "something was printed on standard output"
echo "ok: $mode: $(cat "$work/err")"
