#!/usr/bin/env bash
# The format check finds a misformatted file: in a scratch tree with the repository's
# .clang-format, it must name the misformatted source and only that one (a formatted source, and
# misformatted ones in a build folder and in third-party code, are not listed), and after --fix
# the tree must pass.
# Usage: misformatted-file.sh SOURCE_ROOT
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check=$source/scripts/check-format.sh

cp "$source/.clang-format" "$work/"
mkdir -p "$work/src" "$work/build/gen" "$work/third_party/lib"
printf 'int Good() {\n    return 1;\n}\n' >"$work/src/Good.cpp"
printf 'int  Bad( ){return 1;}\n' >"$work/src/Bad.h"
cp "$work/src/Bad.h" "$work/build/gen/Generated.cpp"
cp "$work/src/Bad.h" "$work/third_party/lib/Vendor.cpp"

status=0
bash "$check" "$work" 2>"$work/err" || status=$?
if ((status == 77)); then cat "$work/err" >&2; exit 77; fi
if ((status != 1)); then
    echo "the format check passed (status $status) a tree with a misformatted file" >&2
    exit 1
fi
if [[ $(grep '^  ' "$work/err") != "  src/Bad.h" ]]; then
    echo "the format check should list src/Bad.h alone; it said:" >&2
    cat "$work/err" >&2
    exit 1
fi
bash "$check" --fix "$work" >/dev/null
bash "$check" "$work" >/dev/null
echo "the format check named the misformatted file, and passed once it was fixed"
