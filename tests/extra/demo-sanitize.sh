#!/usr/bin/env bash
# The whole demo under AddressSanitizer and UndefinedBehaviorSanitizer: builds kavrios-capture and
# the demo tests' content writer with both sanitizers in build-asan, then plays all 7800 demo frames
# at 160x90 and 30 frames per second, a few clicks included, on the tests' small content and on the
# generated content of build/content when it is there; then kavrios-player-headless seeking about
# the tests' content. Fails on any sanitizer report, a crash, or an exit code other than the
# demo's end (1; the player's Escape, 0).
#   bash tests/extra/demo-sanitize.sh ROOT JOBS
set -u
. "$(dirname "$0")/lib/stage.sh"
build="$root/build-asan"

stage_configure "$build" "-DKAVRIOS_SANITIZE=address;undefined" -DKAVRIOS_BENCHMARKS=OFF -DKAVRIOS_TESTS=ON || exit 1
cmake --build "$build" -j "$jobs" --target kavrios-capture kavrios-player-headless demo_test_content || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/demo/demo_test_content" "$work" || exit 1

# No leak check: the demo keeps its scenes, textures and particles until the process ends, and
# the GL driver unloads itself at exit, which leaves its own blocks with no module to name.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:exitcode=66 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1

# play NAME FOLDER: the whole demo in the content FOLDER, with a few clicks and shots.
play() {
    local log="$build/demo-sanitize-$1.log" status
    (cd "$2" && timeout 900 "$build/tools/kavrios-capture" --size 160x90 --fps 30 \
        --input 100:lclick,1800:lclick,3000:move,4000:key,5000:lclick --shots 0,2000,7800 --shots-dir "$work/shots" \
        --console "$work/console-$1.txt" >"$log" 2>&1)
    status=$?
    if [ $status != 1 ] || grep -qE "ERROR: AddressSanitizer|runtime error:" "$log"; then
        cat "$log"
        echo "demo-sanitize: the demo on the $1 content ended with exit code $status (expected 1)"
        exit 1
    fi
    grep -q "START DEMO" "$work/console-$1.txt" || { echo "demo-sanitize: the demo never started on the $1 content"; exit 1; }
    echo "demo-sanitize: the whole demo ran on the $1 content with no sanitizer report"
}

play test "$work"
# The demo's own content too, when the main build has made it (./test builds it before this stage).
if [ -d "$root/build/content/scene" ]; then
    play generated "$root/build/content"
fi

# kavrios-player on the tests' content: seeks by key and on the bar into and across the particle
# fountain (the run-in from kept states and from the start), a loop, a picture, the overlay hidden.
log="$build/demo-sanitize-player.log"
(cd "$work" && timeout 300 "$build/tools/kavrios-player-headless" --size 160x90 --fps 30 --from 2500 --no-watch \
    --input "5:right,10:shift+right,15:left,20:3,25:pageup,30:home,35:5,40:2,45:[,60:],61:l,80:press:40:83,81:drag:120:83,82:release:120:83,90:f12,95:h,100:space,110:space,200:escape" \
    >"$log" 2>&1)
status=$?
if [ $status != 0 ] || grep -qE "ERROR: AddressSanitizer|runtime error:" "$log"; then
    cat "$log"
    echo "demo-sanitize: kavrios-player ended with exit code $status (expected 0)"
    exit 1
fi
echo "demo-sanitize: kavrios-player's seeks, loop and picture ran with no sanitizer report"
