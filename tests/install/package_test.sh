#!/usr/bin/env bash
# package_test.sh BUILD OUT
# Makes the packages of the build folder BUILD with cpack into OUT (the .debs and the .tar.gz),
# unpacks the .debs into OUT/root with dpkg-deb -x (nothing is installed on this machine) and the
# archive into OUT/archive, and checks what they hold: every program with its man page, the demo
# behind its launcher, the content as the build made it, the menu entry and icons, the
# documentation, the engine's libraries, headers and CMake package; the Debian fields; the archive
# holding the same tree; lintian finding no error. The other install tests run what is unpacked.
set -u
build=$1
out=$2

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
note() { echo "-- $1"; }

rm -rf "$out"
mkdir -p "$out/root" "$out/archive"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    echo "FAIL: cpack could not make the packages"
    exit 1
}
shopt -s nullglob
runtime=("$out"/kavrios_*.deb)
development=("$out"/kavrios-dev_*.deb)
archive=("$out"/kavrios-*.tar.gz)
[ ${#runtime[@]} = 1 ] && [ ${#development[@]} = 1 ] && [ ${#archive[@]} = 1 ] || {
    ls -l "$out"
    echo "FAIL: expected kavrios_*.deb, kavrios-dev_*.deb and kavrios-*.tar.gz"
    exit 1
}
note "made $(cd "$out" && ls -- *.deb *.tar.gz | tr '\n' ' ')"
dpkg-deb -x "${runtime[0]}" "$out/root" && dpkg-deb -x "${development[0]}" "$out/root" ||
    { echo "FAIL: dpkg-deb could not unpack the packages"; exit 1; }
tar -xzf "${archive[0]}" -C "$out/archive" || { echo "FAIL: the archive does not unpack"; exit 1; }
usr=$out/root/usr

# The programs, each with a man page when help2man made them; the demo behind its launcher.
programs=(kavrios kavrios-capture ksf kavrios-content kavrios-music)
[ -e "$build/tools/kavrios-player" ] && programs+=(kavrios-player)
for program in "${programs[@]}"; do
    [ -x "$usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
    if [ -d "$build/man" ]; then
        page=$usr/share/man/man1/$program.1.gz
        if [ ! -f "$page" ]; then
            fail "no man page usr/share/man/man1/$program.1.gz"
        elif ! zcat "$page" | grep -q '^\.SH "\?EXIT STATUS'; then
            fail "the man page of $program has no EXIT STATUS section"
        fi
    fi
done
[ -d "$build/man" ] || note "SKIP the man pages: the build made none (help2man is not installed)"
[ -x "$usr/libexec/kavrios/kavrios" ] || fail "the demo usr/libexec/kavrios/kavrios is missing"
head -1 "$usr/bin/kavrios" | grep -q '^#!/bin/sh' || fail "usr/bin/kavrios is not the launcher script"

# The content, file for file what the build generated.
for folder in scene texture music; do
    diff -r "$build/content/$folder" "$usr/share/kavrios/$folder" >/dev/null ||
        fail "usr/share/kavrios/$folder differs from the build's content/$folder"
done
for file in scene/part1.ksf scene/part4.ksf music/Farroad.mp3 texture/loading.jpg; do
    [ -s "$usr/share/kavrios/$file" ] || fail "usr/share/kavrios/$file is missing"
done

# The menu entry and the icon at every size it is drawn in (a PNG's width and height are bytes
# 16 to 23 of the file).
desktop=$usr/share/applications/kavrios.desktop
if [ ! -f "$desktop" ]; then
    fail "no usr/share/applications/kavrios.desktop"
elif command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects kavrios.desktop"
else
    note "SKIP desktop-file-validate: not installed"
fi
grep -q '^Exec=kavrios$' "$desktop" && grep -q '^Icon=kavrios$' "$desktop" ||
    fail "the menu entry does not start kavrios with its icon"
for size in 16 22 24 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/kavrios.png
    if [ ! -f "$icon" ]; then
        fail "no icon ${size}x$size"
        continue
    fi
    header=$(od -An -tx1 -j12 -N12 "$icon" | tr -d ' \n')
    printf -v expected '49484452%08x%08x' "$size" "$size"
    [ "$header" = "$expected" ] || fail "icon ${size}x$size is not a ${size}x$size PNG ($header)"
done

# Documentation: README, licence, the Debian copyright file and changelog of each package.
for file in kavrios/README.md kavrios/LICENSE kavrios/copyright kavrios/changelog.Debian.gz \
    kavrios-dev/copyright kavrios-dev/changelog.Debian.gz; do
    [ -s "$usr/share/doc/$file" ] || fail "usr/share/doc/$file is missing"
done

# The engine: libraries, headers by folder, the CMake package and the example.
for file in lib/cmake/Kavrios/KavriosConfig.cmake lib/cmake/Kavrios/KavriosTargets.cmake \
    include/kavrios/engine/scene.h include/kavrios/engine/renderer.h include/kavrios/platform/window.h \
    include/kavrios/platform/headless/headless.h share/doc/kavrios-dev/examples/render_frame/CMakeLists.txt; do
    [ -f "$usr/$file" ] || fail "usr/$file is missing"
done
for library in engine_core engine_render effects textures sound platform_sdl platform_headless platform_null; do
    [ -f "$usr/lib/libkavrios_$library.a" ] || fail "usr/lib/libkavrios_$library.a is missing"
done
[ -e "$usr/include/kavrios/platform/backend.h" ] && fail "the back-ends' internal header is installed"

# Debian fields: dependencies computed from the linked libraries, section, maintainer.
field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "${runtime[0]}" Depends)
for library in libsdl2-2.0-0 libmpg123-0 libpng16-16 libassimp; do
    case "$depends" in *"$library"*) ;; *) fail "kavrios does not depend on $library: $depends" ;; esac
done
[ "$(field "${runtime[0]}" Section)" = graphics ] || fail "kavrios: section is not graphics"
[ "$(field "${development[0]}" Section)" = libdevel ] || fail "kavrios-dev: section is not libdevel"
field "${runtime[0]}" Maintainer | grep -q '<.*@.*>' || fail "kavrios: no maintainer address"
[ "$(field "${runtime[0]}" Description | wc -l)" -gt 3 ] || fail "kavrios: no long description"

# The archive: the same tree as the two packages together.
(cd "$usr" && find . -type f | sort) >"$out/deb-files.txt"
top=("$out"/archive/*)
(cd "${top[0]}" && find . -type f | sort) >"$out/archive-files.txt"
diff "$out/deb-files.txt" "$out/archive-files.txt" >/dev/null ||
    fail "the archive does not hold the packages' tree: $(diff "$out/deb-files.txt" "$out/archive-files.txt" | head -5)"

# lintian: no error on either package; its warnings are shown.
if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "${runtime[0]}" "${development[0]}" >"$out/lintian.txt" 2>&1
    grep -v 'running with root privileges' "$out/lintian.txt"
    grep -q '^E: ' "$out/lintian.txt" && fail "lintian reports errors"
else
    note "SKIP lintian: not installed"
fi

if [ $failures != 0 ]; then
    echo "$failures package checks failed"
    exit 1
fi
echo "packages made, unpacked into $out/root and checked"
