#!/bin/sh
# The packages as a new user of a plain Debian gets them: a minimal root of
# the release this machine runs (debootstrap from Debian's archive, kept as a
# tarball in the build folder for the next run), the built packages installed
# there by apt with what they depend on, and then, as an ordinary user:
#   - zeqio starts offscreen in Chinese without a missing library or plugin,
#     and writes nothing into /usr/bin;
#   - the fonts it brought draw its Chinese captions with real glyphs, in a
#     picture of its own window (zeqio --grab);
#   - zeqio-cli reads a simulated controller (zeqio-sim);
#   - `zeqio-cloud &` then a sign-in as demo with no settings, and live values;
# then the packages are purged and what they left behind is listed.
# Run as root (chroot, mounts):  package-test-root.sh BUILD_DIR
set -eu
build=$(cd "${1:-build/release}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(ZeqIO VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${ZEQIO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
tarball=$build/package-root-$suite-$arch.tar
[ "$(id -u)" = 0 ] || { echo "package-test: run as root" >&2; exit 1; }

root=$(mktemp -d /var/tmp/zeqio-package-root-XXXXXX)
unmount() {
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
}
trap 'unmount; rm -rf "$root" "$root.files-before" "$root.files-after"' EXIT INT TERM
fail() { echo "package-test: FAIL: $*" >&2; exit 1; }
step() { echo "package-test: $*"; }

if [ -f "$tarball" ]; then
  step "the clean $suite root from $tarball"
  tar -xf "$tarball" -C "$root"
else
  step "debootstrap --variant=minbase $suite from $mirror (slow the first time)"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$build/package-test-debootstrap.log" 2>&1 ||
    fail "debootstrap (see $build/package-test-debootstrap.log)"
  tar -cf "$tarball" -C "$root" .
fi
# mktemp's folder is root's alone (and the tarball keeps that): as the
# root's "/" it must let the ordinary user in.
chmod 755 "$root"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# What Debian's installer writes and debootstrap does not: localhost is ::1 as well.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
mkdir -p "$root/tmp/debs" "$root/tmp/probes"
for p in zeqio libzeqcloud1 zeqio-tools; do
  f="$build/${p}_${version}_${arch}.deb"
  [ -f "$f" ] || fail "no $f: run make package first"
  cp "$f" "$root/tmp/debs/"
done
cp "$build/tests/package/zeqio-cjk-glyph-probe" "$build/tests/package/zeqio-cloud-live-probe" "$root/tmp/probes/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# An ordinary user's session: its own home and runtime folder, nothing of ours.
as_user() {
  chroot --userspec="$tester" "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
    XDG_RUNTIME_DIR=/tmp/runtime-tester LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen sh -c "$1"
}

step "apt installs the packages and what they depend on"
snapshot_before=$root.files-before
(cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp \) -prune -o -print | sort) >"$snapshot_before"
in_root apt-get update -q >"$build/package-test-apt.log" 2>&1 || fail "apt-get update (see $build/package-test-apt.log)"
in_root apt-get install -y -q --no-install-recommends /tmp/debs/zeqio_${version}_${arch}.deb \
  /tmp/debs/libzeqcloud1_${version}_${arch}.deb /tmp/debs/zeqio-tools_${version}_${arch}.deb curl \
  >>"$build/package-test-apt.log" 2>&1 || fail "apt-get install (see $build/package-test-apt.log)"
in_root useradd -m tester
tester=$(in_root id -u tester):$(in_root id -g tester)
in_root sh -c 'mkdir -m 700 /tmp/runtime-tester && chown tester:tester /tmp/runtime-tester'

step "zeqio starts offscreen in Chinese"
as_user 'mkdir -p ~/.config/ZeqIO && printf "[Select]\nSelectType=13\n[System]\nLocale=2052\n" > ~/.config/ZeqIO/Cfg.ini
  zeqio >/tmp/zeqio.out 2>&1 & pid=$!
  i=0; while [ ! -s ~/.config/ZeqIO/Language.ini ] && kill -0 $pid 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
  kill -TERM $pid; wait $pid; echo "exit $?" >>/tmp/zeqio.out' || true
out=$(cat "$root/tmp/zeqio.out")
echo "$out" | sed 's/^/  zeqio: /'
case $out in *"exit 0"*) ;; *) fail "zeqio did not start and end cleanly" ;; esac
case $out in *"cannot open shared"*|*"Could not load"*|*"Could not find the Qt platform plugin"*|*"Failed to"*) fail "zeqio is missing something" ;; esac
[ -s "$root/home/tester/.config/ZeqIO/ZeqIO" ] || fail "zeqio wrote no remembered values"
for f in Cfg.ini Language.ini ZeqIO; do [ ! -e "$root/usr/bin/$f" ] || fail "zeqio wrote /usr/bin/$f"; done

step "zeqio's own window in Chinese, its captions with real glyphs"
# The settings the first start wrote keep it in Chinese.
as_user 'zeqio --grab /tmp/window.png >/tmp/grab.out 2>&1; echo "exit $?" >>/tmp/grab.out' || true
sed 's/^/  zeqio --grab: /' "$root/tmp/grab.out"
grep -q "exit 0" "$root/tmp/grab.out" && [ -s "$root/tmp/window.png" ] || fail "zeqio --grab took no picture"
as_user '/tmp/probes/zeqio-cjk-glyph-probe /tmp/window.png >/tmp/glyphs.out 2>&1; echo "exit $?" >>/tmp/glyphs.out' || true
sed 's/^/  /' "$root/tmp/glyphs.out"
grep -q "exit 0" "$root/tmp/glyphs.out" || fail "no CJK glyphs in zeqio's window"

step "zeqio-cli reads zeqio-sim"
as_user 'zeqio-sim --link /tmp/ttyT --kind 13 --no-udp --tcp-port 0 >/tmp/sim.out 2>/tmp/sim.err & sim=$!
  i=0; while ! grep -q READY /tmp/sim.out && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
  zeqio-cli read --port /tmp/ttyT --address 1 --kind 13 --lang en >/tmp/read.out 2>/tmp/read.err; echo "exit $?" >>/tmp/read.out
  kill $sim' || true
head -5 "$root/tmp/read.out" | sed 's/^/  /'
grep -q "exit 0" "$root/tmp/read.out" || { cat "$root/tmp/read.err"; fail "zeqio-cli read"; }

step "zeqio-cloud &, then demo signs in with no settings and gets live values"
as_user 'zeqio-cloud >/tmp/cloud.out 2>/tmp/cloud.err & cloud=$!
  i=0; while ! grep -q READY /tmp/cloud.out && kill -0 $cloud 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
  base=$(sed -n "s/^RestBase=//p" $XDG_RUNTIME_DIR/zeqio-cloud/cloud.ini)
  ca=$(sed -n "s/^CaFile=//p" $XDG_RUNTIME_DIR/zeqio-cloud/cloud.ini)
  digest=$(printf zeqio-demo | md5sum | cut -d" " -f1 | tr a-f A-F)
  curl -sS --cacert "$ca" --data-binary "{\"account\":\"demo\",\"password\":\"$digest\"}" "$base/zeqCloud/user/login" >/tmp/login.out 2>&1
  /tmp/probes/zeqio-cloud-live-probe demo zeqio-demo ZEQ2026000001 >/tmp/live.out 2>&1; echo "exit $?" >>/tmp/live.out
  kill $cloud; wait $cloud' || true
sed 's/^/  cloud: /' "$root/tmp/cloud.out"
sed 's/^/  sign-in: /' "$root/tmp/login.out"; echo
sed 's/^/  /' "$root/tmp/live.out"
grep -q '"token"' "$root/tmp/login.out" || { cat "$root/tmp/cloud.err"; fail "the demo sign-in"; }
grep -q "exit 0" "$root/tmp/live.out" || { cat "$root/tmp/cloud.err"; fail "no live values"; }

step "purge, and what is left"
in_root apt-get purge -y -q --auto-remove zeqio zeqio-tools libzeqcloud1 curl >>"$build/package-test-apt.log" 2>&1 ||
  fail "apt-get purge"
in_root userdel -r tester >/dev/null 2>&1 || true
(cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp \) -prune -o -print | sort) >"$root.files-after"
left=$(comm -13 "$snapshot_before" "$root.files-after" | grep -Ev '^\./var/(lib|cache|log)/(apt|dpkg)|^\./var/log/|^\./etc/(passwd|group|shadow|gshadow|subuid|subgid)-?$|^\./etc/ld\.so\.cache$|^\./var/cache/(debconf|ldconfig)|^\./etc/resolv\.conf$' || true)
rm -f "$snapshot_before" "$root.files-after"
if [ -n "$left" ]; then
  echo "package-test: left after purge:"; echo "$left" | sed 's/^/  /'
else
  echo "package-test: nothing left after purge but apt's and dpkg's own records"
fi
echo "package-test: the packages of $version install, run as an ordinary user and purge on a clean $suite"
