#!/usr/bin/env bash
# Fuzzes the scene reader: builds its libFuzzer target with clang and the address and undefined
# behaviour sanitizers in build-fuzz, seeds a corpus with scenes written by the engine, and runs
# the fuzzer for a bounded time. Exits non-zero when the fuzzer finds a crash, leak or hang.
#   bash tests/extra/fuzz.sh ROOT JOBS [SECONDS]     (SECONDS defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-fuzz

stage_fuzz_configure "$build" -DKAVRIOS_TESTS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target scene_reader_fuzz scene_fuzz_seeds || exit 1

corpus=$build/scene-corpus
artifacts=$build/scene-artifacts
mkdir -p "$corpus" "$artifacts" || exit 1
"$build/tests/fuzz/scene_fuzz_seeds" "$corpus" || exit 1

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
stage_fuzz "scene reader" "$build/tests/fuzz/scene_reader_fuzz" "$corpus" "$artifacts" "$build/scene-fuzz.log" \
    "$seconds" -timeout=10 -max_len=8192
