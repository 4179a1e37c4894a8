# Sourced by the scripts that run a program under a private Xvfb.
#   start_private_xvfb WxHxDEPTH   starts Xvfb on a free display number, chosen by Xvfb itself
#                                  (-displayfd), so that runs in parallel never share one; sets
#                                  `display` (e.g. :3) and `xvfb_pid`; returns 1 when it did not start
#   stop_private_xvfb              ends it (safe to call when it is not running)
#   require_tools TOOL...          ends the script with exit code 77 (skipped) when a tool is missing
#   check_no_display PROGRAM CODE TEXT
#                                  runs PROGRAM with no display, once with no video driver named and
#                                  once with SDL's offscreen driver: each run must end within 30 s
#                                  with exit code CODE and TEXT on standard error; ends the script
#                                  with exit code 0 when they do, else says what went wrong and
#                                  ends it with exit code 1

start_private_xvfb() {
    local numberfile n
    numberfile=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$1" 3>"$numberfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    display=""
    for _ in $(seq 100); do
        n=$(head -1 "$numberfile" 2>/dev/null)
        if [ -n "$n" ]; then display=:$n; break; fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numberfile"
    [ -n "$display" ]
}

stop_private_xvfb() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    fi
}

check_no_display() {
    local program=$1 code=$2 text=$3 driver err rc
    for driver in "" offscreen; do
        if [ -z "$driver" ]; then
            err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 "$program" 2>&1 >/dev/null)
        else
            err=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=$driver timeout 30 "$program" 2>&1 >/dev/null)
        fi
        rc=$?
        if [ "$rc" != "$code" ]; then echo "driver '${driver}': exit code $rc, expected $code"; exit 1; fi
        case "$err" in
        *"$text"*) ;;
        *) echo "driver '${driver}': unexpected standard error: $err"; exit 1 ;;
        esac
    done
    echo "no display: '$text' reported, exit code $code"
    exit 0
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}
