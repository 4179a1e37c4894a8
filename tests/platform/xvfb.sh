# Sourced by the scripts that run a program under a private Xvfb.
#   start_private_xvfb WxHxDEPTH   starts Xvfb on a free display number, chosen by Xvfb itself
#                                  (-displayfd), so that runs in parallel never share one; sets
#                                  `display` (e.g. :3) and `xvfb_pid`; returns 1 when it did not start
#   stop_private_xvfb              ends it (safe to call when it is not running)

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
