# Sourced by the stages in tests/extra/ (not a stage itself): the repository root and the build jobs
# from the stage's arguments (ROOT JOBS), and stage_configure BUILD CMAKE-OPTIONS... to configure a
# build folder of the stage's own, with Ninja when it is there.
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}

stage_configure() {
    local build=$1
    shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
