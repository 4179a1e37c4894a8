#!/usr/bin/env bash
# Fuzzes the audio library from memory: the WAV sample loader and the MP3 streams (mpg123 behind our
# reader, the decoder thread, the mixer), each from a corpus of seeds made by the sound tests'
# fixtures, for a bounded time, with clang's address and undefined behaviour sanitizers. Shares
# build-fuzz with the scene reader's stage (the same configuration). Exits non-zero when a fuzzer
# finds a crash, a leak, a hang or an abort.
#   bash tests/extra/sound_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS per target, defaults to 25)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-25}
build=$root/build-fuzz

stage_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
    -DKAVRIOS_FUZZ=ON -DKAVRIOS_TESTS=OFF -DKAVRIOS_BENCHMARKS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target wav_sample_fuzz mp3_stream_fuzz sound_fuzz_seeds || exit 1

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_AUDIODRIVER=dummy
mkdir -p "$build/wav-corpus" "$build/mp3-corpus" || exit 1
"$build/tests/fuzz/sound_fuzz_seeds" "$build/wav-corpus" "$build/mp3-corpus" || exit 1

failed=0
for target in wav_sample mp3_stream; do
    kind=${target%%_*}
    artifacts=$build/$kind-artifacts
    log=$build/$kind-fuzz.log
    rm -rf "$artifacts"
    mkdir -p "$artifacts" || exit 1
    "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
        -rss_limit_mb=2048 -malloc_limit_mb=1200 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$build/$kind-corpus" >"$log" 2>&1
    status=$?
    grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log"
    if [ $status != 0 ]; then
        echo "$target fuzzer failed (exit $status); log: $log; inputs: $artifacts" >&2
        tail -40 "$log" >&2
        failed=1
    else
        echo "$target fuzzer: no findings in $seconds s"
    fi
done
exit $failed
