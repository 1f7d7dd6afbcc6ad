#!/usr/bin/env bash
# Installs the SDK from a build folder into a temporary prefix, builds a copy of the sample memo
# conduit against it (with CMake, and one source with pkg-config), registers the module with the
# installed brisvel-regsvr, and runs it with the installed brisvel: a conduit author's whole path.
# Usage: sample-out-of-tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$source/conduits/memo" "$work/memo"
cmake -S "$work/memo" -B "$work/out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/out" >/dev/null

# pkg-config carries what a compiler needs too (the include folder and the C++ standard).
pc=$(find "$work/prefix" -name brisvel.pc -path "*/pkgconfig/*")
export PKG_CONFIG_PATH="${pc%/brisvel.pc}"
c++ $(pkg-config --cflags brisvel) -fPIC -c "$work/memo/MemoText.cpp" -o "$work/MemoText.o"

export BRISVEL_HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$BRISVEL_HOME/Memos/notes"
"$work/prefix/bin/brisvel-regsvr" "$work/out/brisvel_memo.so" >/dev/null
printf '[Memos]\r\nClassID=Brisvel.MemoConduit\r\n' >"$BRISVEL_HOME/Brisvel.ini"
printf 'Built out of tree\n' >"$BRISVEL_HOME/Memos/notes/Sample.txt"
"$work/prefix/bin/brisvel" -AppId Memos -Database 4 2>/dev/null
log=$(cat "$BRISVEL_HOME"/Memos/*/Memos.log)
if [[ "$log" != *"Added 1, updated 0, deleted 0"* || ! -s "$BRISVEL_HOME/Memos/MemoDB.pdb" ]]; then
    echo "the out-of-tree conduit did not sync its note; log:" >&2
    echo "$log" >&2
    exit 1
fi
cat >"$work/Reach.cpp" <<'EOF'
#include "files/cFileIO.h"
void Reach() { brisvel::cFileIO file; }
EOF
if c++ $(pkg-config --cflags brisvel) -I"$source/src" -fPIC -shared -Wl,--no-undefined \
       "$work/Reach.cpp" -o "$work/Reach.so" $(pkg-config --libs brisvel) 2>"$work/reach.err"; then
    echo "a module linked a class libbrisvel keeps to itself (brisvel::cFileIO)" >&2
    exit 1
fi
if ! grep -q "undefined reference to .brisvel::cFileIO" "$work/reach.err"; then
    echo "the module reaching brisvel::cFileIO failed for another reason:" >&2
    cat "$work/reach.err" >&2
    exit 1
fi
echo "out-of-tree sample built against $work/prefix and synced its note"
