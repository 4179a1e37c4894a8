# Sourced by the player's test scripts: a work folder, a program started in the background (its
# process id in `pid`) and the script's own clean-up (a function `cleanup_more`, when defined), all
# undone when the script ends; and `fail TEXT`, which ends it with the text and the log of the
# program ($work/log) when there is one.
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    declare -F cleanup_more >/dev/null && cleanup_more
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $1"
    [ -f "$work/log" ] && sed 's/^/  log: /' "$work/log"
    exit 1
}
