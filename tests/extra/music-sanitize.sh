#!/usr/bin/env bash
# The music synthesizer once under AddressSanitizer and UndefinedBehaviorSanitizer: builds
# kavrios-music in build-asan (the demo's sanitizer build) and writes the whole piece. Fails on any
# sanitizer report, a crash, a non-zero exit or a file that is not the full piece's size.
#   bash tests/extra/music-sanitize.sh ROOT JOBS
set -u
. "$(dirname "$0")/lib/stage.sh"
build="$root/build-asan"

stage_configure "$build" "-DKAVRIOS_SANITIZE=address;undefined" -DKAVRIOS_BENCHMARKS=OFF -DKAVRIOS_TESTS=ON || exit 1
cmake --build "$build" -j "$jobs" --target kavrios-music || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="halt_on_error=1:exitcode=66 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1 ${UBSAN_OPTIONS:-}"
log="$build/music-sanitize.log"
timeout 900 "$build/tools/music/kavrios-music" "$work/Farroad.mp3" >"$log" 2>&1
status=$?
if [ $status != 0 ] || grep -qE "ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:" "$log"; then
    cat "$log"
    echo "music-sanitize: kavrios-music under the sanitizers ended with exit code $status"
    exit 1
fi
# 263 s at 192 kbit/s is about 6.3 MB.
size=$(stat -c %s "$work/Farroad.mp3")
if [ "$size" -lt 6000000 ]; then
    echo "music-sanitize: the piece is only $size bytes"
    exit 1
fi
echo "music-sanitize: the whole piece was written with no sanitizer report"
