#!/usr/bin/env bash
# Installs a built package of the station on a fresh Debian 12 root with apt-get and only
# the package's own dependencies, checks it there and removes it again:
#   check-package-chroot.sh FILE.deb
# The root is a copy of build/chroot/bookworm-base, made once with debootstrap from
# Debian's mirror (DEBIAN_MIRROR to use another). Needs root and the mirror, and takes
# minutes, so the test command leaves it out. Prints the figures it measured.
set -euo pipefail
deb=$(realpath "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
base=$repo/build/chroot/bookworm-base
root=$repo/build/chroot/bookworm-run
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
name=$(dpkg-deb -f "$deb" Package)
file=$(basename "$deb")

if [ ! -x "$base/bin/sh" ]; then
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y debootstrap
  start=$SECONDS
  debootstrap --variant=minbase bookworm "$base" "$mirror"
  echo "figure: debootstrap $((SECONDS - start)) s"
fi

mounted=()
cleanup() {
  local point
  if [ -n "${station_pid:-}" ]; then kill "$station_pid" 2>/dev/null || true; fi
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || true; done
  mounted=()
}
trap cleanup EXIT

# A run that was killed may have left its mounts.
umount "$root/proc" "$root/dev/pts" 2>/dev/null || true
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t devpts -o newinstance devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
cp "$deb" "$root/tmp/$file"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
packages() { in_root dpkg-query -W -f '${Package}\n' | sort; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

in_root apt-get update -qq
packages >"$root/tmp/before"

start=$SECONDS
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$file" \
  >"$root/tmp/install.log" || { cat "$root/tmp/install.log"; fail "apt-get install"; }
install_seconds=$((SECONDS - start))
packages >"$root/tmp/after"
pulled=$(comm -13 "$root/tmp/before" "$root/tmp/after" | grep -vxc "$name" || true)
echo "figure: package file $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "figure: apt-get install $install_seconds s, $pulled packages pulled in besides $name"
echo "figure: $(grep -E '^Need to get|^After this operation' "$root/tmp/install.log" | tr '\n' ' ')"

version=$(in_root "$name" --version) || fail "$name --version"
[ "$version" = "$name $(dpkg-deb -f "$deb" Version)" ] || fail "$name --version said: $version"
echo "ok: $version"

# The station in a working folder of its own, as an operator would start it.
in_root mkdir -p /root/plant/config
in_root cp "/usr/share/doc/$name/examples/config.ini" /root/plant/config/config.ini
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
  "$name" --workdir /root/plant >"$root/tmp/station.log" 2>&1 &
station_pid=$!
sleep 5
kill -0 "$station_pid" 2>/dev/null || { cat "$root/tmp/station.log"; fail "the station did not stay up"; }
[ -f "$root/root/plant/history/history.sqlite" ] || fail "no history in the working folder"
kill "$station_pid"
wait "$station_pid" 2>/dev/null || true
station_pid=
echo "ok: the station ran 5 s offscreen in /root/plant and opened its history there"

# As the menu starts it: the user's folder made on the first start.
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
  "$name" --user-workdir >"$root/tmp/menu.log" 2>&1 &
station_pid=$!
sleep 3
kill -0 "$station_pid" 2>/dev/null || { cat "$root/tmp/menu.log"; fail "the station from the menu did not stay up"; }
cmp -s "$root/root/.local/share/$name/config/config.ini" "$root/usr/share/doc/$name/examples/config.ini" \
  || fail "no example config in the user's folder"
kill "$station_pid"
wait "$station_pid" 2>/dev/null || true
station_pid=
echo "ok: --user-workdir made /root/.local/share/$name with the example config"

in_root dpkg -L "$name" >"$root/tmp/files"
start=$SECONDS
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$name" >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >/dev/null
remove_seconds=$((SECONDS - start))
if in_root dpkg -s "$name" >/dev/null 2>&1; then fail "$name is still installed"; fi
left=0
while read -r path; do
  # Folders such as /usr/share/man are shared with other packages.
  if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$root/tmp/files"
[ "$left" -eq 0 ] || fail "files left after purge"
packages >"$root/tmp/removed"
cmp -s "$root/tmp/before" "$root/tmp/removed" || fail "the packages differ from before: $(diff "$root/tmp/before" "$root/tmp/removed" | tr '\n' ' ')"
echo "figure: purge and autoremove $remove_seconds s"
echo "ok: removed cleanly, the root holds the packages it had before"
