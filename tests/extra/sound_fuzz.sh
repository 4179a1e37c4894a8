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

stage_fuzz_configure "$build" -DKAVRIOS_TESTS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target wav_sample_fuzz mp3_stream_fuzz sound_fuzz_seeds || exit 1

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_AUDIODRIVER=dummy
mkdir -p "$build/wav-corpus" "$build/mp3-corpus" || exit 1
"$build/tests/fuzz/sound_fuzz_seeds" "$build/wav-corpus" "$build/mp3-corpus" || exit 1

# fuzz KIND TARGET NAME: one target on its corpus, findings in build-fuzz/KIND-artifacts.
fuzz() {
    rm -rf "$build/$1-artifacts"
    stage_fuzz "$3" "$build/tests/fuzz/$2" "$build/$1-corpus" "$build/$1-artifacts" "$build/$1-fuzz.log" \
        "$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 -malloc_limit_mb=1200
}

failed=0
fuzz wav wav_sample_fuzz "WAV sample" || failed=1
fuzz mp3 mp3_stream_fuzz "MP3 stream" || failed=1
exit $failed
