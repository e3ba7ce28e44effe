#!/bin/sh
# The Debian packages as a user gets them: unpacked into an empty root
# (dpkg-deb -x) and run from there, the library found through the packages' own
# layout and nothing of the build tree on any path.
#   tst_package_unpack.sh BUILD_DIR VERSION LIBDIR [DEB_DIR]
# Without DEB_DIR the packages are made from BUILD_DIR by cpack into a temporary folder.
set -eu
build=$1 version=$2 libdir=$3 debs=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "$debs" ]; then
  debs=$work/debs
  cpack --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
fi
arch=$(dpkg --print-architecture)
for p in zeqio libzeqcloud1 libzeqcloud-dev zeqio-tools; do
  [ -f "$debs/${p}_${version}_${arch}.deb" ] || fail "no package ${p}_${version}_${arch}.deb in $debs"
done
deb() { echo "$debs/${1}_${version}_${arch}.deb"; }

# Dependencies come from dpkg-shlibdeps, the library by its own package at this version.
depends=$(dpkg-deb -f "$(deb zeqio)" Depends)
case $depends in *libqt6widgets6*) ;; *) fail "zeqio depends on no Qt Widgets: $depends" ;; esac
case $depends in *"libzeqcloud1 (= $version)"*) ;; *) fail "zeqio does not depend on libzeqcloud1 (= $version): $depends" ;; esac
case $(dpkg-deb -f "$(deb zeqio-tools)" Depends) in *libqt6core6*) ;; *) fail "zeqio-tools depends on no Qt Core" ;; esac

root=$work/root
for p in zeqio libzeqcloud1 zeqio-tools; do dpkg-deb -x "$(deb "$p")" "$root"; done
for f in usr/share/applications/zeqio.desktop usr/share/icons/hicolor/scalable/apps/zeqio.svg \
         usr/share/icons/hicolor/48x48/apps/zeqio.png usr/share/icons/hicolor/256x256/apps/zeqio.png \
         usr/share/metainfo/org.zeqio.zeqio.metainfo.xml usr/share/man/man1/zeqio.1.gz \
         usr/share/man/man1/zeqio-sim.1.gz usr/share/man/man1/zeqio-cloud.1.gz \
         usr/share/doc/zeqio/copyright usr/share/doc/zeqio/changelog.gz "usr/$libdir/libzeqcloud.so.1"; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
desktop-file-validate "$root/usr/share/applications/zeqio.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.zeqio.zeqio.metainfo.xml" >"$work/validate.log" 2>&1 ||
  { cat "$work/validate.log"; fail "metainfo does not validate"; }

# Only the package layout: a bare environment, the loader told of the unpacked library folder.
run() { env -i PATH=/usr/bin:/bin HOME="$work" LD_LIBRARY_PATH="$root/usr/$libdir" "$@"; }
for bin in "$root"/usr/bin/*; do
  if readelf -d "$bin" | grep -Eq 'R(UN)?PATH'; then fail "$bin carries a library search path"; fi
done
run ldd "$root/usr/bin/zeqio" | grep 'libzeqcloud.so.1' | grep -q "$root/usr/$libdir/" ||
  fail "libzeqcloud.so.1 not found in the unpacked root"

out=$(run "$root/usr/bin/zeqio" --version) || fail "zeqio --version failed"
[ "$out" = "zeqio $version" ] || fail "zeqio --version printed '$out', not 'zeqio $version'"
if [ -e "$root/usr/bin/zeqio-cli" ]; then
  out=$(run "$root/usr/bin/zeqio-cli" --help) || fail "zeqio-cli --help failed"
  [ -n "$out" ] || fail "zeqio-cli --help printed nothing"
fi
out=$(run "$root/usr/bin/zeqio-cloud" --version) || fail "zeqio-cloud --version failed"
case $out in *"$version"*) ;; *) fail "zeqio-cloud --version printed '$out'" ;; esac
run "$root/usr/bin/zeqio-sim" --help >/dev/null || fail "zeqio-sim --help failed"
# The tool's run-time needs that no linker records: a CJK font and the SVG plugins.
case $depends in *"fonts-noto-cjk | fonts-wqy-microhei"*) ;; *) fail "zeqio depends on no CJK font: $depends" ;; esac
case $depends in *libqt6svg6*) ;; *) fail "zeqio does not depend on libqt6svg6: $depends" ;; esac
for f in usr/share/doc/zeqio/guide.md usr/share/doc/zeqio/guide.zh.md; do
  [ -e "$root/$f" ] || fail "missing /$f"
done

# A program built against the development package finds it through pkg-config.
dev=$work/dev
dpkg-deb -x "$(deb libzeqcloud-dev)" "$dev"
dpkg-deb -x "$(deb libzeqcloud1)" "$dev"
flags=$(PKG_CONFIG_PATH="$dev/usr/$libdir/pkgconfig" pkg-config --cflags --libs zeqcloud) || fail "pkg-config knows no zeqcloud"
printf '#include <zeqcloud.h>\nint main(void) { return ZEQ_Disconnect(), 0; }\n' >"$work/use.cpp"
# shellcheck disable=SC2086
c++ -o "$work/use" "$work/use.cpp" $flags || fail "a program does not build with pkg-config's flags: $flags"

echo "packages of $version unpack and run"
