#!/usr/bin/env bash
# The layer check finds a wrong-way include: in a scratch copy of the library's folders, the
# shared types include the sync run, and an SDK header includes a private one. The check must
# fail and name both files.
# Usage: wrong-way-include.sh SOURCE_ROOT
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts"
cp -r "$source/src" "$source/platform" "$source/include" "$work/"
cp "$source/scripts/check-layers.sh" "$work/scripts/"
"$work/scripts/check-layers.sh" "$work" >/dev/null  # the copy holds as the tree does

sed -i '0,/^#include "/s//#include "sync\/frmStatus.h"\n#include "/' "$work/src/common/Text.h"
sed -i '0,/^#include "brisvel\//s//#include "files\/cFileIO.h"\n#include "brisvel\//' \
    "$work/include/brisvel/PDBDatabase.h"
if "$work/scripts/check-layers.sh" "$work" 2>"$work/err"; then
    echo "the layer check passed a tree whose shared types include the sync run" >&2
    exit 1
fi
grep -q 'src/common/Text.h:[0-9]*: src/common (layer 0) may not include sync/frmStatus.h' "$work/err"
grep -q 'include/brisvel/PDBDatabase.h:[0-9]*: an SDK header may include only brisvel/' "$work/err"
echo "the layer check refused both wrong-way includes"
