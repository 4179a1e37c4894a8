#!/usr/bin/env bash
# The image library under the address and undefined behaviour sanitizers: builds with clang in
# build-textures-fuzz, runs the image library and texture tests there, then fuzzes the decoder
# from a corpus of every format it reads for a bounded time. Exits non-zero on any failure.
#   bash tests/extra/textures_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-textures-fuzz

stage_fuzz_configure "$build" -DKAVRIOS_TESTS=ON || exit 1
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
stage_fuzz "image library" "$build/tests/textures/imagelib_fuzz" "$corpus" "$artifacts" "$build/image-fuzz.log" \
    "$seconds" -timeout=20 -max_len=4096 -rss_limit_mb=4096 -malloc_limit_mb=2200
