#!/usr/bin/env bash
# The sound library under ThreadSanitizer: builds the sound tests with -fsanitize=thread in
# build-tsan and runs them (the decoding streams' too), the restart-and-shutdown stress test with a
# few hundred restarts.
# Fails on any reported race, a crash, or a hang (the stress test's watchdog, and a timeout here).
#   bash tests/extra/tsan-sound.sh ROOT JOBS
set -u
. "$(dirname "$0")/lib/stage.sh"
build="$root/build-tsan"

stage_configure "$build" -DKAVRIOS_SANITIZE=thread \
    -DKAVRIOS_BENCHMARKS=OFF -DKAVRIOS_TESTS=ON || exit 1
cmake --build "$build" -j "$jobs" --target sound_tests sound_decode_tests || exit 1

export SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
tests="$build/tests/sound/sound_tests"

# The whole suite once, then the stress test long enough for a few hundred restarts.
timeout 300 "$tests" --gtest_brief=1 || { echo "tsan-sound: sound tests failed under ThreadSanitizer"; exit 1; }
timeout 120 "$build/tests/sound/sound_decode_tests" --gtest_brief=1 ||
    { echo "tsan-sound: decoding stream tests failed under ThreadSanitizer"; exit 1; }
KAVRIOS_SOUND_STRESS_RESTARTS=300 timeout 200 "$tests" --gtest_filter='SoundStress.*' ||
    { echo "tsan-sound: stress test failed under ThreadSanitizer"; exit 1; }
echo "tsan-sound: no race, no hang"
