#!/usr/bin/env bash
# ksf import under the address and undefined behaviour sanitizers: fuzzes for a bounded time the
# import over assimp on an in-memory file system (assimp's reading process contained as ksf contains
# it: its crashes are counted and kept, not findings), the model record that process hands back,
# and ksf's command-line parsing, each from seeds made by code. Shares build-fuzz with the scene
# reader's stage (the same configuration). Exits non-zero when a fuzzer finds a crash, a leak or a
# hang, or a sanitizer reports on our own code.
#   bash tests/extra/import_fuzz.sh ROOT JOBS [SECONDS]     (SECONDS, in all, defaults to 30)
set -u
. "$(dirname "$0")/lib/stage.sh"
seconds=${3:-30}
build=$root/build-fuzz

stage_fuzz_configure "$build" -DKAVRIOS_TESTS=OFF || exit 1
cmake --build "$build" -j "$jobs" --target import_model_fuzz import_record_fuzz ksf_args_fuzz import_fuzz_seeds || exit 1

# Every sanitizer report goes to a file of its own (REPORT.PID), so that those of assimp's contained
# reading processes can be told from ours by where they happened (see ours below). assimp's
# allocation failures become its own errors, as without the sanitizer.
reports=$build/import-reports
contained=$build/import-contained
corpus=$build/import-corpus
rm -rf "$reports" "$contained"
mkdir -p "$reports" "$contained" "$corpus" || exit 1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/report
export ASAN_OPTIONS=allocator_may_return_null=1:log_path=$reports/report
export IMPORT_FUZZ_CONTAINED=$contained
# assimp keeps a little of what some of its readers allocate; the seed writer runs it in-process.
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 "$build/tests/fuzz/import_fuzz_seeds" "$corpus" || exit 1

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

# fuzz NAME TARGET KIND SECONDS MAX_LEN: one target on its corpus, findings in
# build-fuzz/import-artifacts. The memory of the reading process is limited by the model target
# itself; libFuzzer's own limit would act inside that process too.
failed=0
fuzz() {
    stage_fuzz "$1" "$build/tests/fuzz/$2" "$corpus/$3" \
        "$build/import-artifacts" "$build/$2.log" "$4" -timeout=30 -max_len="$5" -rss_limit_mb=0 \
        -malloc_limit_mb=0 || failed=1
}
fuzz "ksf import" import_model_fuzz model $((seconds / 2)) 16384
fuzz "model record" import_record_fuzz record $((seconds * 3 / 10)) 16384
fuzz "ksf command line" ksf_args_fuzz args $((seconds - seconds / 2 - seconds * 3 / 10)) 512
count=$(find "$contained" -name '*.reason' | wc -l)
echo "assimp's reading process contained on $count fuzzed inputs (kept in $contained)"
[ "$count" -gt 0 ] && sort "$contained"/*.reason | uniq -c | sort -rn | head -5

# Reports on our own code fail the stage, wherever they came from (a fuzzer or a reading process).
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
exit $failed
