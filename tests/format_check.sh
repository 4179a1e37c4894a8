#!/usr/bin/env bash
# Fails when a C++ source or header differs from the committed .clang-format, naming each file.
#   bash tests/format_check.sh [ROOT]
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1
command -v clang-format >/dev/null 2>&1 || { echo "format check: clang-format is not installed" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
bad=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "format check: $f differs from .clang-format (clang-format -i $f)" >&2
        bad=1
    fi
done
[ $bad = 0 ] && echo "format check: ${#files[@]} files match .clang-format"
exit $bad
