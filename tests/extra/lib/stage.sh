# Sourced by the stages in tests/extra/ (not a stage itself): the repository root and the build jobs
# from the stage's arguments (ROOT JOBS), stage_configure BUILD CMAKE-OPTIONS... to configure a
# build folder of the stage's own, with Ninja when it is there, and for the fuzzing stages
# stage_fuzz_configure and stage_fuzz.
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}

stage_configure() {
    local build=$1
    shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# stage_fuzz_configure BUILD CMAKE-OPTIONS...: a clang build with the libFuzzer targets and the
# address and undefined behaviour sanitizers (KAVRIOS_FUZZ), without benchmarks.
stage_fuzz_configure() {
    local build=$1
    shift
    stage_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all -DKAVRIOS_FUZZ=ON -DKAVRIOS_BENCHMARKS=OFF "$@"
}

# stage_fuzz NAME FUZZER CORPUS ARTIFACTS LOG SECONDS LIBFUZZER-OPTIONS...: runs FUZZER on CORPUS for
# SECONDS, findings into ARTIFACTS, its output into LOG, and prints the summary lines. Returns 1,
# with the end of the log on standard error, when the fuzzer found something.
stage_fuzz() {
    local name=$1 fuzzer=$2 corpus=$3 artifacts=$4 log=$5 seconds=$6 status
    shift 6
    mkdir -p "$artifacts" || return 1
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" \
        >"$log" 2>&1
    status=$?
    grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log"
    if [ $status != 0 ]; then
        echo "$name fuzzer failed (exit $status); log: $log; inputs: $artifacts" >&2
        tail -40 "$log" >&2
        return 1
    fi
    echo "$name fuzzer: no findings in $seconds s"
}
