#!/usr/bin/env bash
# `brisvel-pdb dump` of a 3.5 MB database beside xxd on the same file, as whole processes with their
# output thrown away. Uses farm-bench when it is on the PATH (paired runs, median ratio), else
# times ten runs of each with bash's clock.
# Usage: bench/dump-vs-xxd.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool="$build/tools/brisvel-pdb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/Big.pdb"

# 3500 records of 1000 bytes: the header, the record list, the 2-byte gap, then the records.
records=3500 size=1000
{
    printf 'BigDump'; head -c 25 /dev/zero          # name, 32 bytes
    head -c 28 /dev/zero                             # attributes to the sort-info offset
    printf 'DATATEST'; head -c 8 /dev/zero           # type, creator, seed, next list id
    printf "\\x$(printf %02x $((records >> 8)))\\x$(printf %02x $((records & 255)))"
    first=$((78 + 8 * records + 2))
    for ((i = 0; i < records; i++)); do
        offset=$((first + i * size)) id=$((i + 1))
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x\\x00\\x%02x\\x%02x\\x%02x' \
            $((offset >> 24)) $((offset >> 16 & 255)) $((offset >> 8 & 255)) $((offset & 255)) \
            $((id >> 16 & 255)) $((id >> 8 & 255)) $((id & 255)))"
    done
    head -c 2 /dev/zero
    head -c $((records * size)) /dev/urandom
} >"$file"
"$tool" info "$file" >/dev/null

if command -v farm-bench >/dev/null; then
    farm-bench -n 10 --vs "sh -c 'xxd \"$file\" >/dev/null'" -- \
        sh -c "\"$tool\" dump \"$file\" >/dev/null"
else
    for command in "$tool dump" "xxd"; do
        start=$(date +%s%N)
        for ((run = 0; run < 10; run++)); do $command "$file" >/dev/null; done
        echo "$command: $((($(date +%s%N) - start) / 10000000)) ms a run"
    done
fi
