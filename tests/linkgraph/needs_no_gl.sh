#!/usr/bin/env bash
# needs_no_gl.sh PROGRAM: fails when PROGRAM needs a GL, GLU, GLX or EGL library.
set -u
program=$1
needed=$(readelf -d "$program" | grep NEEDED) || { echo "no NEEDED entries in $program"; exit 1; }
echo "$needed"
if echo "$needed" | grep -E '\[lib(GL|GLU|OpenGL|GLX|EGL)[.-]'; then
    echo "FAIL: $program needs a GL library"
    exit 1
fi
exit 0
