#!/usr/bin/env bash
# Fuzzes kavrios-capture's command line: builds the option parser's libFuzzer target with clang and
# the address and undefined behaviour sanitizers in build-fuzz (shared with the scene reader's
# stage: the same configuration), seeds a corpus with command lines the README shows, and runs the
# fuzzer for a bounded time with a dictionary of the options. Exits non-zero when the fuzzer finds a
# crash, a leak, a hang, or options that do not hold together.
#   bash tests/extra/capture_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS defaults to 25)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-25}
build=$root/build-fuzz

stage_fuzz_configure "$build" -DKAVRIOS_TESTS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target capture_options_fuzz || exit 1

corpus=$build/capture-options-corpus
artifacts=$build/capture-options-artifacts
rm -rf "$artifacts"
mkdir -p "$corpus" || exit 1
# Arguments separated by zero bytes, as the target reads them.
seeds=0
seed() { printf '%s\0' "$@" >"$corpus/seed-$((++seeds))"; }
seed -o kavrios.mp4
seed -o kavrios.mp4 --size 1280x720 --crf 20
seed -o master.mkv --lossless
seed --png frames --from 2600 --to 2700
seed -o=clip.mkv --jobs 4 --fps 30
seed --dialog start:5:fullscreen --size 200x100 --shots 0,50 --shots-dir shots
seed --input 10:escape,20:lclick --console - --messages m.txt --benchmark
seed --segment 2/7 -o seg.mp4 --size 64x36 --preset medium
seed --plan 15 -o kavrios.mkv --lossless --verbose
seed --join 3 --png frames

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
stage_fuzz "kavrios-capture command line" "$build/tests/fuzz/capture_options_fuzz" "$corpus" "$artifacts" \
    "$build/capture-options-fuzz.log" "$seconds" -timeout=10 -max_len=512 \
    -dict="$root/tests/fuzz/capture_options.dict"
