#!/usr/bin/env bash
# cmake_options_test.sh SOURCE WORK
# The build options that ./run and ./test set on one build folder: configured with
# KAVRIOS_TESTS=OFF and KAVRIOS_BENCHMARKS=OFF, the project never looks for GoogleTest or Google
# Benchmark (stand-in find modules that fail when asked are put first on the module path) and has
# the programs and content but no test or benchmark; the same folder configured again with both
# ON has them, and OFF again drops them. Only configures; builds nothing.
set -u
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work/modules"
for package in GTest benchmark; do
    echo "message(FATAL_ERROR \"$package was looked for with the tests and benchmarks off\")" \
        >"$work/modules/Find$package.cmake"
done
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
build=$work/build

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# configure LABEL OPTIONS...: configures the folder; the targets go to $work/targets.txt.
configure() {
    local label=$1
    shift
    if ! cmake -S "$source" -B "$build" "${generator[@]}" "$@" >"$work/configure.log" 2>&1; then
        cat "$work/configure.log"
        echo "FAIL: configuring $label failed"
        exit 1
    fi
    cmake --build "$build" --target help >"$work/targets.txt" 2>&1
}
has_target() { grep -Eq "^(\.\.\. )?$1(:| |$)" "$work/targets.txt"; }
check_targets() {
    local label=$1 tests=$2 target
    for target in kavrios kavrios-capture ksf kavrios-content kavrios-music kavrios_content; do
        has_target "$target" || fail "$label: no target $target"
    done
    for target in platform_tests engine_core_tests bench_scene_io bench_music; do
        if [ "$tests" = with ]; then
            has_target "$target" || fail "$label: no target $target"
        else
            has_target "$target" && fail "$label: target $target is there"
        fi
    done
}

configure "without tests" -DKAVRIOS_TESTS=OFF -DKAVRIOS_BENCHMARKS=OFF -DCMAKE_MODULE_PATH="$work/modules"
check_targets "tests and benchmarks off" without
configure "with tests" -DKAVRIOS_TESTS=ON -DKAVRIOS_BENCHMARKS=ON -DCMAKE_MODULE_PATH=
check_targets "then both on" with
configure "without tests again" -DKAVRIOS_TESTS=OFF -DKAVRIOS_BENCHMARKS=OFF -DCMAKE_MODULE_PATH="$work/modules"
check_targets "then off again" without

if [ $failures != 0 ]; then
    echo "$failures checks of the build options failed"
    exit 1
fi
rm -rf "$work"
echo "KAVRIOS_TESTS and KAVRIOS_BENCHMARKS off: no GoogleTest or Benchmark looked for, no test target; on again: every one"
