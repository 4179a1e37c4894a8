#!/usr/bin/env bash
# ksf import under the address and undefined behaviour sanitizers: builds with clang in
# build-import-fuzz, then fuzzes for a bounded time the import over assimp on an in-memory file
# system (assimp's reading process contained as ksf contains it: its crashes are counted and kept,
# not findings), the model record that process hands back, and ksf's command-line parsing. Exits
# non-zero when a fuzzer finds a crash, leak or hang, or a sanitizer reports on our code.
#   bash tests/extra/import_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS, in all, defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-import-fuzz

stage_configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
    -DKAVRIOS_FUZZ=ON -DKAVRIOS_TESTS=OFF -DKAVRIOS_BENCHMARKS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target import_model_fuzz import_record_fuzz ksf_args_fuzz import_fuzz_seeds || exit 1

# Every sanitizer report goes to a file of its own (REPORT.PID): those of assimp's contained reading
# processes are told from ours by where they happened (see ours below). assimp's allocation
# failures become its own errors, as without the sanitizer.
reports=$build/import-reports
seeds=$build/import-seeds
rm -rf "$seeds" "$reports" "$build/import-artifacts" "$build/import-contained"
mkdir -p "$reports" "$build/import-artifacts" "$build/import-contained" || exit 1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/report
export ASAN_OPTIONS=allocator_may_return_null=1:log_path=$reports/report
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1

# ours REPORT: whether a sanitizer report is about our code: undefined behaviour in one of our
# sources, or a memory error whose first frame outside the sanitizer's runtime is in our tree
# (assimp is not instrumented: its faults show as an interceptor called from libassimp).
ours() {
    awk -v root="$root/" '
        /runtime error:/ { found = index($0, root) == 1; exit }
        /^ *#[0-9]+ / && !/compiler-rt|libclang_rt| in __asan| in __interceptor| in __sanitizer|sanitizer_common/ {
            found = index($0, root) > 0; exit
        }
        END { exit found ? 0 : 1 }' "$1"
}
# assimp keeps a little of what some of its readers allocate; the seed writer runs it in-process.
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 "$build/tests/fuzz/import_fuzz_seeds" "$seeds" || exit 1

failed=0
# fuzz TARGET CORPUS SECONDS MAX_LEN: the target over its corpus for a bounded time.
fuzz() {
    local target=$1 corpus=$2 time=$3 length=$4 log=$build/$1.log
    mkdir -p "$build/$1-corpus"
    # The memory of the reading process is limited by the target itself; libFuzzer's own limit
    # would act inside that process too.
    IMPORT_FUZZ_CONTAINED=$build/import-contained "$build/tests/fuzz/$target" -max_total_time="$time" -timeout=30 \
        -max_len="$length" -rss_limit_mb=0 -malloc_limit_mb=0 -print_final_stats=1 \
        -artifact_prefix="$build/import-artifacts/$target-" "$build/$1-corpus" "$corpus" >"$log" 2>&1
    local status=$?
    grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log"
    if [ $status != 0 ]; then
        echo "$target failed (exit $status); log: $log; inputs: $build/import-artifacts; reports: $reports" >&2
        tail -40 "$log" >&2
        failed=1
    fi
}
fuzz import_model_fuzz "$seeds/model" $((seconds / 2)) 16384
fuzz import_record_fuzz "$seeds/record" $((seconds * 3 / 10)) 16384
fuzz ksf_args_fuzz "$seeds/args" $((seconds - seconds / 2 - seconds * 3 / 10)) 512
contained=$(find "$build/import-contained" -name '*.reason' | wc -l)
echo "assimp's reading process contained on $contained fuzzed inputs (kept in $build/import-contained)"
[ "$contained" -gt 0 ] && sort "$build"/import-contained/*.reason | uniq -c | sort -rn | head -5

# Reports of our own code, wherever they came from (a fuzzer or a reading process).
assimps=0
for report in "$reports"/report.*; do
    [ -f "$report" ] || continue
    if ours "$report"; then
        echo "sanitizer report on our code: $report" >&2
        head -30 "$report" >&2
        failed=1
    else
        assimps=$((assimps + 1))
    fi
done
echo "sanitizer reports on assimp's own code (contained): $assimps"
[ $failed = 0 ] && echo "ksf import fuzzers: no findings in $seconds s"
exit $failed
