#!/usr/bin/env bash
# example_test.sh OUT JOBS
# Builds the example that kavrios-dev installs (share/doc/kavrios-dev/examples/render_frame)
# against the tree that package_test.sh unpacked into OUT/root, with find_package(Kavrios) and
# nothing of the source or build tree, runs it on the unpacked content and checks its picture.
# Also compiles every installed header on its own: each includes what it needs.
set -u
out=$(cd "$1" && pwd) || exit 1
jobs=${2:-2}
usr=$out/root/usr
[ -d "$usr/include/kavrios" ] || { echo "FAIL: nothing unpacked in $out/root (package_test.sh first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

cp -r "$usr/share/doc/kavrios-dev/examples/render_frame" "$work/source"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if ! cmake -S "$work/source" -B "$work/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "FAIL: the example does not configure against the unpacked tree"
    exit 1
fi
grep -q "Kavrios_DIR:PATH=$usr/lib/cmake/Kavrios" "$work/build/CMakeCache.txt" ||
    fail "find_package(Kavrios) did not take the unpacked package: $(grep Kavrios_DIR "$work/build/CMakeCache.txt")"
if ! cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "FAIL: the example does not build against the unpacked tree"
    exit 1
fi

content=$usr/share/kavrios
"$work/build/render_frame" "$content/scene/part1.ksf" 400 "$work/frame.png" "$content/texture" ||
    fail "render_frame: exit code $?"
geometry=$(identify -format '%wx%h %[fx:mean]' "$work/frame.png" 2>/dev/null)
case "$geometry" in
"640x360 "*) awk -v m="${geometry#* }" 'BEGIN { exit !(m > 0.02) }' || fail "render_frame drew a black frame" ;;
*) fail "render_frame wrote no 640x360 picture ($geometry)" ;;
esac
"$work/build/render_frame" "$work/missing.ksf" 0 "$work/none.png" 2>"$work/err.txt"
rc=$?
[ $rc = 1 ] && grep -q "missing.ksf" "$work/err.txt" || fail "render_frame on a missing scene: exit code $rc"

cd "$usr/include/kavrios" || exit 1
# One compiler a header, JOBS at a time; each prints its header's name when it fails.
find . -name '*.h' -printf '%P\n' | sort >"$work/headers.txt"
xargs -P "$jobs" -I{} sh -c 'echo "#include \"{}\"" | c++ -std=c++17 -fsyntax-only -I. -x c++ - 2>/dev/null ||
    echo {}' <"$work/headers.txt" >"$work/broken.txt"
[ -s "$work/headers.txt" ] || fail "no headers under usr/include/kavrios"
while read -r header; do fail "$header does not compile on its own"; done <"$work/broken.txt"

if [ $failures != 0 ]; then
    echo "$failures checks of the example failed"
    exit 1
fi
echo "the example built against the unpacked package and drew its 640x360 frame;" \
    "$(wc -l <"$work/headers.txt") headers compile on their own"
