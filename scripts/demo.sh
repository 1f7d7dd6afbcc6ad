#!/usr/bin/env bash
# Sets everything up, makes a demonstration Brisvel home with the sample memo conduit and three
# notes, runs the conduit against PDB files on the PC, and shows what the run produced. It says
# what it is doing at each stage, shows the build's progress, and the compiler's errors when the
# build fails. Exit status: the setup's or the build's when they fail, else the run's.
set -euo pipefail
cd "$(dirname "$0")/.."

# Turns the build's output into progress for a person: one line per stage, the build's steps as
# a counter (on a terminal, one line that updates; otherwise a line at every tenth).
progress() {
    awk -v tty="$1" '
        /^-- Configuring done/ { print "== configured"; fflush() }
        /^\[[0-9]+\/[0-9]+\]/ {
            split(substr($1, 2), n, "/"); done = n[1] + 0; total = n[2] + 0
            if (total == 0) next
            if (!started) { print "== building"; started = 1 }
            if (total != lastTotal) { last = 0; lastTotal = total }
            step = int(done * 10 / total)
            if (tty) { printf "\r   %d/%d steps", done, total; shown = 1 }
            else if (step > last) { print "   " done "/" total " steps"; last = step }
            fflush()
        }
        /^ninja: no work to do/ { print "== the build is up to date"; fflush() }
        END { if (shown) print "" }'
}

# What a failed setup or build left in its log, on standard error: the failed steps with the compiler's errors, or,
# when no step failed (missing packages, configuration), the end of the log.
show_failure() {
    local log=$1 status=$2
    echo "== the setup or the build failed (exit status $status); all its output is in $log" >&2
    if grep -q '^FAILED: ' "$log"; then
        sed -n '/^FAILED: /,$p' "$log" | grep -v '^\[[0-9]*/[0-9]*\]' | head -n 80 >&2
    else
        tail -n 30 "$log" >&2
    fi
}

mkdir -p build
log=build/demo-build.log
tty=0
[ -t 1 ] && tty=1
echo "== checking the packages and configuring the build in build/ (the first build takes minutes)"
set +e
scripts/setup.sh build 2>&1 | tee "$log" | progress "$tty"
setup_status=${PIPESTATUS[0]}
set -e
if [ "$setup_status" -ne 0 ]; then
    show_failure "$log" "$setup_status"
    exit "$setup_status"
fi

home=$PWD/build/demo-home
echo "== making the demonstration home $home: the memo conduit registered, three notes"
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
