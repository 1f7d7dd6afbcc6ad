#!/usr/bin/env bash
# Checks that the library's folders include only downward: each folder has a layer, and a file may
# include its own folder, a lower layer, or (in the layers that allow it) a sibling of its own.
# The installed SDK headers include nothing but each other. Prints each wrong-way include with its
# file and line, and exits 1 when there is one.
# Usage: scripts/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# The layers, lowest first (DESIGN section 1): the shared types; the stand-ins for host services;
# the engine; the conduit registry and the device connection; the sync run and the transports
# beside it; the program's start.
declare -A layer=(
    [src/common]=0
    [platform/paths]=1 [platform/ui]=1 [platform/registry]=1 [platform/com]=1 [platform/process]=1
    [platform/rapi]=1 [platform/net]=1
    [src/encoding]=2 [src/containers]=2 [src/files]=2 [src/pdb]=2 [src/appforge]=2 [src/dlp]=2
    [src/registry]=3 [src/activesync]=3 [src/pdsync]=3 [src/handheld]=3 [src/netsync]=3
    [src/hotsync]=4 [src/setup]=4
    [src/sync]=4
    [src/startup]=5
)
# Layers whose folders may include each other.
siblings=" 1 2 4 "

# The folder an include names: "platform/ui/Form.h" is platform/ui, "pdb/PDBFormat.h" src/pdb.
folder_of() {
    case $1 in
        platform/*) echo "${1%/*}" ;;
        brisvel/*) echo include/brisvel ;;
        */*) echo "src/${1%%/*}" ;;
        *) echo "" ;;
    esac
}

status=0
complain() {
    echo "$1" >&2
    status=1
}

for dir in src/* platform/*; do
    [[ -d $dir && $dir != platform/tools ]] || continue
    if [[ -z ${layer[$dir]+set} ]]; then
        complain "$dir: a folder with no layer; add it to the table in scripts/check-layers.sh"
        continue
    fi
    mine=${layer[$dir]}
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$text")
        theirs_dir=$(folder_of "$target")
        [[ -z $theirs_dir || $theirs_dir == include/brisvel || $theirs_dir == "$dir" ]] && continue
        if [[ -z ${layer[$theirs_dir]+set} ]]; then
            complain "$file:$line: includes $target, from $theirs_dir, which has no layer"
            continue
        fi
        theirs=${layer[$theirs_dir]}
        if ((theirs > mine)) || { ((theirs == mine)) && [[ $siblings != *" $mine "* ]]; }; then
            complain "$file:$line: $dir (layer $mine) may not include $target ($theirs_dir, layer $theirs)"
        fi
    done < <(grep -Hn '^#include "' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
done

# The SDK's headers are installed alone: they may include only each other.
while IFS=: read -r file line text; do
    complain "$file:$line: an SDK header may include only brisvel/ headers: $text"
done < <(grep -Hn '^#include "' include/brisvel/*.h | grep -v '#include "brisvel/' || true)

if ((status == 0)); then echo "layers hold: every include goes down"; fi
exit $status
