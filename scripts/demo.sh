#!/usr/bin/env bash
# Sets everything up, makes a demonstration Brisvel home with the sample memo conduit and three
# notes, runs the conduit against PDB files on the PC, and shows what the run produced.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build >/dev/null
home=$PWD/build/demo-home
rm -rf "$home"
mkdir -p "$home/Memos/notes"
export BRISVEL_HOME=$home

build/platform/tools/brisvel-regsvr build/conduits/memo/brisvel_memo.so
printf '[Memos]\r\nClassID=Brisvel.MemoConduit\r\nShowLog=0\r\n' >"$home/Brisvel.ini"
printf 'Shopping\r\nmilk, bread, coffee\r\n' >"$home/Memos/notes/Shopping.txt"
printf 'Call Anna about the trip\r\n' >"$home/Memos/notes/Calls.txt"
printf 'Ideas\r\n- a conduit for the garden log\r\n' >"$home/Memos/notes/Ideas.txt"

echo "== brisvel -AppId Memos -Database 4 (home: $home)"
status=0
build/app/brisvel -AppId Memos -Database 4 || status=$?
echo "== exit status $status"
echo "== brisvel-pdb info $home/Memos/MemoDB.pdb"
build/tools/brisvel-pdb info "$home/Memos/MemoDB.pdb"
echo "== the log"
cat "$home"/Memos/*/Memos.log
exit "$status"
