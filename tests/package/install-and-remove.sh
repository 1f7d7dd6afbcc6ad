#!/usr/bin/env bash
# Installs the packages in DEB_DIR with apt-get into a throwaway copy of this system (an overlay
# over / in a private mount namespace, changes kept in memory), checks the installed programs
# there (the manual page found, the memo conduit synced with the home in ~/.local/share, a
# module built with the installed SDK's pkg-config file), then
# removes them and checks that none of their files is left. This system is not changed.
# Needs root, unshare and overlayfs; when a package the two need is not installed here, it
# stops before apt-get would download anything.
# Usage: install-and-remove.sh DEB_DIR   (exit status: 0 passed, 1 failed, 77 not possible here)
set -euo pipefail
debs=$(realpath "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! grep -qw overlay /proc/filesystems; then
    echo "not root, or no unshare or overlayfs" >&2
    exit 77
fi
if [ "${BRISVEL_IN_NAMESPACE:-}" != 1 ]; then
    unshare -m true 2>/dev/null || { echo "no mount namespace can be made here" >&2; exit 77; }
    BRISVEL_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
top=$(mktemp -d)
trap 'umount -l "$top"; rmdir "$top"' EXIT
mount -t tmpfs tmpfs "$top" || { echo "no tmpfs can be mounted here" >&2; exit 77; }
mkdir -p "$top"/{upper,work,root}
mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root" ||
    { echo "no overlay over / can be mounted here" >&2; exit 77; }
mount -t proc proc "$top/root/proc"
mount --rbind /dev "$top/root/dev"
mkdir -p "$top/root/debs"
cp "$debs"/brisvel*.deb "$top/root/debs/"

in_root() { chroot "$top/root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
plan=$(in_root sh -c 'apt-get install -s /debs/brisvel_*.deb /debs/brisvel-dev_*.deb' 2>&1) ||
    { echo "$plan" >&2; exit 1; }
if grep '^Inst ' <<<"$plan" | grep -vqE '^Inst brisvel(-dev)? '; then
    echo "the packages need others not installed here:" >&2
    grep '^Inst ' <<<"$plan" >&2
    exit 77
fi
in_root sh -c 'apt-get install -y /debs/brisvel_*.deb /debs/brisvel-dev_*.deb' >"$top/apt.log" 2>&1 ||
    { cat "$top/apt.log" >&2; echo "FAILED: apt-get install" >&2; exit 1; }
in_root man -w brisvel-hotsync >/dev/null || { echo "FAILED: man finds no brisvel-hotsync page" >&2; exit 1; }
in_root sh -e -c '
    export HOME=/tmp/brisvel-user QT_QPA_PLATFORM=offscreen
    home=$HOME/.local/share/brisvel
    brisvel-regsvr /usr/lib/*/brisvel/brisvel_memo.so >/dev/null
    mkdir -p $home/Memos/notes
    printf "[Memos]\nClassID=Brisvel.MemoConduit\n" >$home/Brisvel.ini
    echo "Installed with apt-get" >$home/Memos/notes/Apt.txt
    brisvel -AppId Memos -Database 4 2>/dev/null
    grep -q "Added 1, updated 0, deleted 0" $home/Memos/*/Memos.log' ||
    { echo "FAILED: the installed brisvel did not sync the memo sample in ~/.local/share/brisvel" >&2; exit 1; }
# The SDK from /usr: its headers and its pkg-config file build a module that links libbrisvel.
if in_root sh -c 'command -v c++ && command -v pkg-config' >/dev/null; then
    printf '#include <brisvel/Error.h>\nstd::string Text() { return brisvel::StandardDescription(5); }\n' \
        >"$top/root/tmp/Sdk.cpp"
    in_root sh -c 'c++ $(pkg-config --cflags brisvel) -fPIC -shared -Wl,--no-undefined \
        /tmp/Sdk.cpp -o /tmp/Sdk.so $(pkg-config --libs brisvel)' >"$top/sdk.log" 2>&1 ||
        { cat "$top/sdk.log" >&2; echo "FAILED: a module does not build with the installed SDK" >&2; exit 1; }
fi
in_root sh -c 'apt-get remove -y brisvel brisvel-dev' >"$top/apt.log" 2>&1 ||
    { cat "$top/apt.log" >&2; echo "FAILED: apt-get remove" >&2; exit 1; }
for deb in "$debs"/brisvel*.deb; do
    while read -r path; do
        [ ! -e "$top/root/$path" ] && [ ! -L "$top/root/$path" ] ||
            { echo "FAILED: /$path is left after apt-get remove" >&2; exit 1; }
    done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||')
done
echo "installed with apt-get, used and removed in a copy of this system"
