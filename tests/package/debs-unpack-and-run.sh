#!/usr/bin/env bash
# Builds the Debian packages from a build folder with cpack, unpacks them into a fresh root with
# dpkg-deb -x (no install into this machine), and checks them as a user would meet them: the
# files where Debian expects them, dependencies computed by dpkg-shlibdeps, every ELF file's
# libraries found (libbrisvel through an $ORIGIN-relative run path, inside the root), and the
# unpacked programs working from their own files alone: --version, brisvel-pdb info, the
# sample memo conduit registered and synced on the PC and in a HotSync with a simulated
# handheld, with the home in $XDG_DATA_HOME. Then a real apt-get install and remove in a
# throwaway copy of this system (install-and-remove.sh), lintian (no errors),
# desktop-file-validate and systemd-analyze verify, each skipped with a message when it cannot
# run here.
# Usage: debs-unpack-and-run.sh BUILD_DIR SOURCE_DIR [REAL_PDB_FIXTURE_DIR]
# Exit status: 0 passed, 1 failed, 77 skipped (cpack or dpkg-dev missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
source=$2
fixtures=${3:-}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps readelf ldd; do
    command -v "$tool" >/dev/null || {
        echo "SKIPPED: $tool is missing (install cmake, dpkg-dev and binutils)" >&2
        exit 77
    }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
root=$work/root

echo "== cpack into $work/debs"
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/debs/brisvel_*.deb "$work"/debs/brisvel-dev_*.deb)
((${#debs[@]} == 2)) || fail "expected brisvel_*.deb and brisvel-dev_*.deb, got: $(ls "$work/debs")"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done

echo "== the files and the dependencies"
expected=(usr/lib/"$arch"/libbrisvel.so.0 usr/lib/"$arch"/libbrisvel.so
          usr/lib/"$arch"/brisvel/brisvel_memo.so usr/lib/"$arch"/brisvel/memo.bmp
          usr/lib/"$arch"/pkgconfig/brisvel.pc usr/lib/"$arch"/cmake/Brisvel/BrisvelConfig.cmake
          usr/include/brisvel/Module.h usr/share/applications/brisvel.desktop
          usr/lib/systemd/user/brisvel-hotsync.service
          usr/share/doc/brisvel/copyright usr/share/doc/brisvel/changelog.Debian.gz
          usr/share/doc/brisvel-dev/copyright usr/share/doc/brisvel-dev/changelog.Debian.gz)
for program in brisvel brisvel-pdb brisvel-regsvr brisvel-hotsync brisvel-activesync \
               brisvel-ceappmgr brisvel-handheld; do
    expected+=(usr/bin/"$program")
done
for path in "${expected[@]}"; do [ -e "$root/$path" ] || fail "the packages lack /$path"; done
for program in "$root"/usr/bin/*; do
    page=usr/share/man/man1/$(basename "$program").1.gz
    [ -f "$root/$page" ] || fail "$(basename "$program") is installed without /$page"
done
[ -z "$(dpkg-deb -c "${debs[1]}" | grep -E 'usr/(bin|lib/[^/]+/libbrisvel\.so\.)')" ] ||
    fail "brisvel-dev holds programs or the library itself"
# Every icon of the tree (data/icons: the hicolor sizes and the scalable one) is in the package.
while IFS= read -r -d '' icon; do
    path=usr/share/icons/hicolor/${icon#"$source/data/icons/hicolor/"}
    [ -f "$root/$path" ] || fail "the packages lack the icon /$path"
done < <(find "$source/data/icons/hicolor" -type f -print0 2>/dev/null)
scalable=usr/share/icons/hicolor/scalable/apps/brisvel.svg
[ ! -f "$source/data/icons/brisvel.svg" ] || [ -f "$root/$scalable" ] ||
    fail "the packages lack the icon /$scalable"
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 qt6-qpa-plugins; do
    [[ $depends == *"$lib"* ]] || fail "brisvel's Depends lacks $lib: $depends"
done
[[ $(dpkg-deb -f "${debs[1]}" Depends) == *"brisvel (= "* ]] || fail "brisvel-dev must depend on brisvel"

echo "== run paths and libraries of every ELF file"
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    name=${file#"$root"}
    while read -r path; do
        [[ -z $path || $path == '$ORIGIN'* ]] || fail "$name has the run path $path"
        [[ -z $path || -d ${path/'$ORIGIN'/$(dirname "$file")} ]] ||
            fail "$name has the run path $path, which is no folder of the package"
    done < <(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' | tr ':' '\n')
    libs=$(ldd "$file" 2>&1) || fail "ldd $name: $libs"
    [[ $libs != *"not found"* ]] || fail "$name needs a library that is not found: $libs"
    brisvel_lib=$(sed -n 's/.*libbrisvel\.so\.0 => \([^ ]*\).*/\1/p' <<<"$libs")
    [[ -z $brisvel_lib || $brisvel_lib == "$root"/* ]] ||
        fail "$name takes libbrisvel from $brisvel_lib instead of the unpacked root"
done < <(find "$root" -type f -print0)

echo "== the unpacked programs from their own files"
bin=$root/usr/bin
user=$work/user
mkdir -p "$user"
cd "$work"
run() { env -u BRISVEL_HOME -u BRISVEL_PROGRAM HOME="$user" XDG_DATA_HOME="$user/data" "$@"; }
version=$(run "$bin/brisvel" --version) || fail "brisvel --version failed"
[[ $version == "brisvel (Brisvel) "[0-9]* ]] || fail "brisvel --version said: $version"
home=$user/data/brisvel
run "$bin/brisvel-regsvr" "$root/usr/lib/$arch/brisvel/brisvel_memo.so" >/dev/null ||
    fail "brisvel-regsvr could not register the installed memo conduit"
grep -q "brisvel_memo.so" "$home/registry/HKEY_CLASSES_ROOT.reg" ||
    fail "the registration is not in the home under \$XDG_DATA_HOME"
mkdir -p "$home/Memos/notes"
printf '[Memos]\nClassID=Brisvel.MemoConduit\n' >"$home/Brisvel.ini"
printf 'Installed from the package\n' >"$home/Memos/notes/Package.txt"
run "$bin/brisvel" -AppId Memos -Database 4 2>"$work/run.err" ||
    { cat "$work/run.err" >&2; fail "the memo sync from the unpacked files failed"; }
grep -q "Added 1, updated 0, deleted 0" "$home"/Memos/*/Memos.log ||
    fail "the memo sync did not add its note: $(cat "$home"/Memos/*/Memos.log)"
info=$(run "$bin/brisvel-pdb" info "$home/Memos/MemoDB.pdb") || fail "brisvel-pdb info failed"
[[ $info == *MemoDB* ]] || fail "brisvel-pdb info of the synced MemoDB said: $info"
if [ -n "$fixtures" ] && [ -f "$fixtures/palm-pdb__MemoDB.pdb" ]; then
    run "$bin/brisvel-pdb" info "$fixtures/palm-pdb__MemoDB.pdb" >/dev/null ||
        fail "brisvel-pdb info of the real MemoDB fixture failed"
else
    echo "== the real-PDB fixtures are absent; brisvel-pdb info ran on the synced MemoDB only"
fi

echo "== a HotSync: brisvel-hotsync starts the unpacked brisvel beside it for the memo conduit"
run "$bin/brisvel-hotsync" install >/dev/null
run "$bin/brisvel-hotsync" register memo Brisvel.cPalmSync Memos DATA >/dev/null
run "$bin/brisvel-hotsync" adduser Tester >/dev/null
run "$bin/brisvel-handheld" --user Tester "$work/handheld" >/dev/null
run "$bin/brisvel-hotsync" sync --handheld "$work/handheld" >"$work/hotsync.out" 2>&1 ||
    { cat "$work/hotsync.out" >&2; fail "the HotSync with the unpacked programs failed"; }
grep -rlq "Installed from the package" "$work/handheld" ||
    fail "the HotSync did not bring the note to the handheld: $(cat "$work/hotsync.out")"

echo "== apt-get install and remove in a throwaway copy of this system"
status=0
bash "$here/install-and-remove.sh" "$work/debs" || status=$?
case $status in
    0) ;;
    77) echo "== SKIPPED the apt-get install: it needs root, unshare and overlayfs, and the" \
             "packages' dependencies installed here" ;;
    *) fail "the packages did not install, work and remove cleanly" ;;
esac

echo "== lintian"
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 --fail-on error "${debs[@]}" 2>&1 | tee "$work/lintian.out" ||
        fail "lintian found errors"
else
    echo "== SKIPPED lintian: it is missing (apt-get install lintian)"
fi

echo "== the desktop entry"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$root/usr/share/applications/brisvel.desktop" 2>&1) &&
        [ -z "$out" ] || fail "desktop-file-validate: $out"
else
    echo "== SKIPPED desktop-file-validate: it is missing (apt-get install desktop-file-utils)"
fi

echo "== the user unit"
# Verified as a system unit (a user manager may not run here), with the command taken from the
# unpacked root instead of the search path and its Documentation= page found there.
if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/unit"
    sed "s|^ExecStart=brisvel-hotsync |ExecStart=$bin/brisvel-hotsync |" \
        "$root/usr/lib/systemd/user/brisvel-hotsync.service" >"$work/unit/brisvel-hotsync.service"
    out=$(MANPATH=$root/usr/share/man systemd-analyze verify "$work/unit/brisvel-hotsync.service" 2>&1) &&
        [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
    echo "== SKIPPED systemd-analyze verify: systemd is missing"
fi
echo "packages built, unpacked and run from their own files"
