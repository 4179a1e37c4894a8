#!/usr/bin/env bash
# Fuzzes the scene reader: builds its libFuzzer target with clang and the address and undefined
# behaviour sanitizers in build-fuzz, seeds a corpus with scenes written by the engine, and runs
# the fuzzer for a bounded time. Exits non-zero when the fuzzer finds a crash, leak or hang.
#   bash tests/extra/fuzz.sh ROOT JOBS [SECONDS]     (SECONDS defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-fuzz

stage_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
    -DKAVRIOS_FUZZ=ON -DKAVRIOS_TESTS=OFF -DKAVRIOS_BENCHMARKS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target scene_reader_fuzz scene_fuzz_seeds || exit 1

corpus=$build/scene-corpus
artifacts=$build/scene-artifacts
mkdir -p "$corpus" "$artifacts" || exit 1
"$build/tests/fuzz/scene_fuzz_seeds" "$corpus" || exit 1

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log=$build/scene-fuzz.log
"$build/tests/fuzz/scene_reader_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
status=$?
grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log"
if [ $status != 0 ]; then
    echo "scene reader fuzzer failed (exit $status); log: $log; inputs: $artifacts" >&2
    tail -40 "$log" >&2
    exit 1
fi
echo "scene reader fuzzer: no findings in $seconds s"
