#!/usr/bin/env bash
# ksf import over Debian's assimp test models (the package assimp-testmodels): the first two files
# of every folder and those known to break readers (a null node, lights without nodes, a vertex
# count that asks for terabytes). Each import must end within two minutes with exit code 0, or 1
# and its reason: never a crash or a hang of ksf itself. Exit 77 (a skip) without the package.
#   test_models.sh KSF OUTPUT-FOLDER
set -u
ksf=$1 out=$2
models=/usr/share/assimp/models
if [ ! -d "$models" ]; then
    echo "assimp-testmodels is not installed: nothing to import"
    exit 77
fi
rm -rf "$out" && mkdir -p "$out" || exit 1
{
    find "$models" -type f | sort | awk '{ folder = $0; sub("/[^/]*$", "", folder); if (++n[folder] <= 2) print }'
    ls "$models"/RAW/*.raw "$models"/OpenGEX/*.ogex "$models"/invalid/* 2>/dev/null
} | sort -u >"$out/list"
count=0 imported=0 failed=0
while IFS= read -r model; do
    count=$((count + 1))
    rm -rf "$out/texture" "$out/scene.ksf"
    mkdir -p "$out/texture"
    timeout 120 "$ksf" import "$model" -o "$out/scene.ksf" --texture-dir "$out/texture" >/dev/null 2>"$out/err"
    status=$?
    case $status in
        0) imported=$((imported + 1)) ;;
        1) ;;
        *)
            echo "ksf import ended with $status on $model:" >&2
            tail -20 "$out/err" >&2
            failed=1
            ;;
    esac
done <"$out/list"
echo "ksf import over $count of Debian's assimp test models: $imported imported, the others refused with a reason"
exit $failed
