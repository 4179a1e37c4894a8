# Shared by ./run and ./test: installs what the build needs and configures the build tree.
# Sourced, not run. Defines the functions below; the callers choose their build folders.

# What building the programs and content and playing the demo need (./run).
KAVRIOS_RUN_PACKAGES="cmake ninja-build g++ pkg-config \
libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 libmpg123-dev libstb-dev \
libpng-dev libimgui-dev libfreetype-dev fonts-dejavu-core libmp3lame-dev libassimp-dev ffmpeg"
# What the tests, benchmarks, fuzzers, man pages and packages need besides (./test): compilers and
# sanitizer run-times, the format check, Xvfb and weston with the tools that drive them, test and
# benchmark libraries, Debian's assimp test models, help2man, what makes and checks the Debian
# packages, and the one-machine Slurm cluster of the batch capture stage (tests/extra/slurm.sh).
KAVRIOS_TEST_PACKAGES="clang clang-format libclang-rt-14-dev xvfb xdotool x11-utils libx11-dev imagemagick \
libgtest-dev libgmock-dev libbenchmark-dev assimp-testmodels weston help2man dpkg-dev file lintian desktop-file-utils \
slurmctld slurmd slurm-client munge"
KAVRIOS_PACKAGES="$KAVRIOS_RUN_PACKAGES $KAVRIOS_TEST_PACKAGES"

# kavrios_missing_packages [PACKAGES]: those of PACKAGES (default: every package) not installed.
kavrios_missing_packages() {
    local missing="" p
    for p in ${1:-$KAVRIOS_PACKAGES}; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "$missing"
}

# kavrios_install_packages [PACKAGES]: installs what is missing of PACKAGES (default: every
# package) with apt-get when run as root; otherwise prints the apt-get line and returns 1.
kavrios_install_packages() {
    local missing
    missing=$(kavrios_missing_packages "${1:-$KAVRIOS_PACKAGES}")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $missing </dev/null || return 1
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install$missing" >&2
        return 1
    fi
}

# kavrios_install_gltf_validator DIR: the Khronos glTF validator (npm package gltf-validator) in
# DIR/gltf-validator, where the ksf export tests look for it. Only when node and npm are installed;
# without node or the validator that test is skipped, saying why.
KAVRIOS_GLTF_VALIDATOR="gltf-validator@2.0.0-dev.3.10"
kavrios_install_gltf_validator() {
    local dir=$1/gltf-validator
    command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || return 0
    [ -f "$dir/node_modules/gltf-validator/package.json" ] && return 0
    echo "Installing $KAVRIOS_GLTF_VALIDATOR into $dir"
    mkdir -p "$dir" && npm install --prefix "$dir" --no-audit --no-fund --loglevel=error "$KAVRIOS_GLTF_VALIDATOR" </dev/null
}

# Parallel jobs for the build and CTest: KAVRIOS_JOBS when set (a shared machine), else every core.
kavrios_jobs() {
    if [ -n "${KAVRIOS_JOBS:-}" ]; then echo "$KAVRIOS_JOBS"; return; fi
    nproc 2>/dev/null || echo 2
}

# kavrios_configure DIR [cmake options...]
kavrios_configure() {
    local dir=$1
    shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$KAVRIOS_ROOT" -B "$dir" "${generator[@]}" "$@" || return 1
    else
        cmake -S "$KAVRIOS_ROOT" -B "$dir" "$@" >/dev/null || return 1
    fi
}
