#!/usr/bin/env bash
# The image library under the address and undefined behaviour sanitizers: builds with clang in
# build-textures-fuzz, runs the image library and texture tests there, then fuzzes the decoder
# from a corpus of every format it reads for a bounded time. Exits non-zero on any failure.
#   bash tests/extra/textures_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-textures-fuzz

stage_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
    -DKAVRIOS_FUZZ=ON -DKAVRIOS_TESTS=ON -DKAVRIOS_BENCHMARKS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target imagelib_fuzz imagelib_fuzz_seeds textures_imagelib_test \
    textures_texture_test || exit 1

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
"$build/tests/textures/textures_imagelib_test" --gtest_brief=1 || exit 1
# Mesa and SDL keep allocations until the process ends; only the leak check is off here.
ASAN_OPTIONS=detect_leaks=0 "$build/tests/textures/textures_texture_test" --gtest_brief=1 || exit 1

corpus=$build/image-corpus
artifacts=$build/image-artifacts
rm -rf "$artifacts"
mkdir -p "$corpus" "$artifacts" || exit 1
"$build/tests/textures/imagelib_fuzz_seeds" "$corpus" || exit 1
log=$build/image-fuzz.log
"$build/tests/textures/imagelib_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=4096 \
    -rss_limit_mb=4096 -malloc_limit_mb=2200 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" >"$log" 2>&1
status=$?
grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log"
if [ $status != 0 ]; then
    echo "image library fuzzer failed (exit $status); log: $log; inputs: $artifacts" >&2
    tail -40 "$log" >&2
    exit 1
fi
echo "image library fuzzer: no findings in $seconds s"
