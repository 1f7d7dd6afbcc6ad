#!/usr/bin/env bash
# Checks that every C++ source of the tree (.h and .cpp; not build folders, not third-party code)
# is formatted as .clang-format says, and lists the files that are not. With --fix, formats them.
# Exits 0 when all match (or after --fix), 1 listing the files that differ, 77 when clang-format
# is missing.
# Usage: scripts/check-format.sh [--fix] [SOURCE_ROOT]
set -euo pipefail
fix=false
if [[ ${1:-} == --fix ]]; then
    fix=true
    shift
fi
cd "${1:-$(dirname "$0")/..}"

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $format ]]; then
    echo "clang-format is missing, so the format was not checked" \
         "(install it with: apt-get install clang-format)" >&2
    exit 77
fi

# The sources: in a git checkout its tracked and new files (build folders are ignored there);
# otherwise every file outside the build folders.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp'
    else
        find . \( -path './build*' -o -name '.git' -o -name '.cache' \) -prune -o \
             -type f \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||'
    fi | grep -Ev '(^|/)(third[_-]party|vendor)/' | sort -u
}
mapfile -t files < <(sources)

if $fix; then
    printf '%s\0' "${files[@]}" | xargs -0 -r -n 20 -P "$(nproc)" "$format" --style=file -i
    echo "formatted ${#files[@]} files with $("$format" --version)"
    exit 0
fi

mapfile -t differ < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc)" sh -c \
    '"$0" --style=file --dry-run --Werror "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' "$format" |
    sort)
if ((${#differ[@]} > 0)); then
    echo "${#differ[@]} of ${#files[@]} files differ from .clang-format ($("$format" --version));" \
         "scripts/check-format.sh --fix formats them:" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
echo "all ${#files[@]} files match .clang-format"
