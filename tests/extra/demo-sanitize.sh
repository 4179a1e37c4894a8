#!/usr/bin/env bash
# The whole demo once under AddressSanitizer and UndefinedBehaviorSanitizer: builds kavrios-capture
# and the demo tests' content writer with both sanitizers in build-asan, then plays all 7800 demo
# frames at 160x90 and 30 frames per second, a few clicks included. Fails on any sanitizer report,
# a crash, or an exit code other than the demo's end (1).
#   bash tests/extra/demo-sanitize.sh ROOT JOBS
set -u
. "$(dirname "$0")/lib/stage.sh"
build="$root/build-asan"

stage_configure "$build" "-DKAVRIOS_SANITIZE=address;undefined" -DKAVRIOS_BENCHMARKS=OFF -DKAVRIOS_TESTS=ON || exit 1
cmake --build "$build" -j "$jobs" --target kavrios-capture demo_test_content || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/demo/demo_test_content" "$work" || exit 1

# No leak check: the demo keeps its scenes, textures and particles until the process ends, and
# the GL driver unloads itself at exit, which leaves its own blocks with no module to name.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:exitcode=66 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1

log="$build/demo-sanitize.log"
(cd "$work" && timeout 900 "$build/tools/kavrios-capture" --size 160x90 --fps 30 \
    --input 100:lclick,1800:lclick,3000:move,4000:key,5000:lclick --shots 0,2000,7800 --shots-dir "$work/shots" \
    --console "$work/console.txt" >"$log" 2>&1)
status=$?
if [ $status != 1 ] || grep -qE "ERROR: AddressSanitizer|runtime error:" "$log"; then
    cat "$log"
    echo "demo-sanitize: the demo under the sanitizers ended with exit code $status (expected 1)"
    exit 1
fi
grep -q "START DEMO" "$work/console.txt" || { echo "demo-sanitize: the demo never started"; exit 1; }
echo "demo-sanitize: the whole demo ran with no sanitizer report"
