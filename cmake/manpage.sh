#!/bin/sh
# manpage.sh HELP2MAN PROGRAM NAME INCLUDE OUTDIR
# Writes OUTDIR/NAME.1 and OUTDIR/NAME.1.gz: the man page of PROGRAM made by help2man from its
# --help and --version, with the sections of INCLUDE (help2man's include format) when it exists.
# The help text is brought into the shape help2man reads first: "usage:" starts the synopsis
# ("Usage:"), the usage lines after it are its alternatives ("or:"), and a heading line such as
# "options:" or "Exit status:" becomes a section of the page, and a command line under "Examples:"
# (one without a description beside it) is shown as one. Compressed without a time stamp.
set -eu
help2man=$1 program=$2 name=$3 include=$4 outdir=$5
work=$outdir/help2man/$name
mkdir -p "$work"
LC_ALL=C "$program" --help >"$work/help.txt"
LC_ALL=C "$program" --version >"$work/version.txt"
awk -v prog="$name" '
    NR == 1 && /^[Uu]sage: / { sub(/^[Uu]sage: /, "Usage: "); print; usage = 1; next }
    usage && /^[ \t]*$/ { held++; next }
    usage && $1 == prog { sub(/^[ \t]+/, ""); print "  or:  " $0; held = 0; next }
    usage { usage = 0; for (; held > 0; held--) print "" }
    /^[A-Za-z][A-Za-z ]*:$/ { $0 = toupper(substr($0, 1, 1)) substr($0, 2); examples = ($0 == "Examples:") }
    examples && /^  [^ ]/ && !/[^ ]   +[^ ]/ { $0 = "  $ " substr($0, 3) }
    { print }' "$work/help.txt" >"$work/help.man.txt"
# help2man runs the program by its name: a stand-in that prints the prepared texts.
cat >"$work/$name" <<STANDIN
#!/bin/sh
if [ "\$1" = --version ]; then cat "$work/version.txt"; else cat "$work/help.man.txt"; fi
STANDIN
chmod +x "$work/$name"
set -- --no-info --section=1 --manual="Kavrios" --source="Kavrios" --output="$work/page.1"
[ -f "$include" ] && set -- "$@" --include="$include"
"$help2man" "$@" "$work/$name"
# Headings of the help text (Exit status:, Keys:, Commands:) are sections of their own.
sed -E 's/^\.SS "([^"]*):"$/.SH "\U\1"/' "$work/page.1" >"$outdir/$name.1"
gzip -9nc "$outdir/$name.1" >"$outdir/$name.1.gz"
