#!/usr/bin/env bash
# Checks the manual pages the build made: each renders without a warning (groff and man), and
# each agrees with its program's --help: every option, command and exit status the help names
# appears in the page (in its EXIT STATUS section for the statuses), so the two cannot drift.
# Usage: manual-pages.sh BUILD_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (groff or man missing).
set -euo pipefail
build=$1
for tool in groff man; do
    command -v "$tool" >/dev/null || {
        echo "SKIPPED: $tool is missing (install groff-base and man-db)" >&2
        exit 77
    }
done
declare -A programs=([brisvel]=app/brisvel [brisvel-pdb]=tools/brisvel-pdb
    [brisvel-hotsync]=tools/brisvel-hotsync [brisvel-handheld]=tools/brisvel-handheld
    [brisvel-regsvr]=platform/tools/brisvel-regsvr [brisvel-activesync]=platform/tools/brisvel-activesync
    [brisvel-ceappmgr]=platform/tools/brisvel-ceappmgr)
failed=0
complain() {
    echo "FAILED: $*" >&2
    failed=1
}

# What a program's --help names: its options, its commands (the lower-case words of a tool's
# usage lines), and the statuses of its "Exit status:" paragraph.
help_words() {
    local help=$1
    grep -oE -- '(^|[ [|(])--?[A-Za-z][A-Za-z-]*' <<<"$help" | sed 's/^[ [|(]//' | sort -u
    grep -E '^(Usage:)? *brisvel-' <<<"$help" | sed 's/^Usage://' |
        grep -oE '(^|[ |])[a-z]+( |$)' | tr -d ' |' | grep -v '^brisvel' | sort -u
}
exit_statuses() {
    sed -n '/^Exit status:/,$p' <<<"$1" | grep -oE '(^|[:,] )[0-9]+ ' | grep -oE '[0-9]+' | sort -u
}

for name in "${!programs[@]}"; do
    page=$build/man/$name.1
    [ -f "$page" ] || { complain "$name has no manual page $page"; continue; }
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || complain "groff warns about $name.1: $warnings"
    warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || complain "man warns about $name.1: $warnings"
    text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
    help=$("$build/${programs[$name]}" --help) || complain "$name --help failed"
    while read -r word; do
        [ -z "$word" ] || grep -qF -- "$word" <<<"$text" ||
            complain "$name --help names $word, its manual page does not"
    done < <(help_words "$help")
    statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text")
    while read -r status; do
        grep -qE "^ +$status( |$)" <<<"$statuses" ||
            complain "$name --help gives exit status $status, its manual page does not"
    done < <(exit_statuses "$help")
done
((failed == 0)) || exit 1
echo "${#programs[@]} manual pages render cleanly and agree with --help"
