#!/usr/bin/env bash
# build.sh BUILD_DIR OUT_DIR APP_ID
# Packs the build with CPack into OUT_DIR, unpacks it into OUT_DIR/root for the validators,
# and checks that the package holds what a desktop expects and that Depends came from the
# binaries.
set -euo pipefail
build=$1 out=$2 app_id=$3

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
shopt -s nullglob
debs=("$out"/velto_*_amd64.deb)
if ((${#debs[@]} != 1)); then
  echo "expected one velto_<version>_amd64.deb in $out, found: ${debs[*]:-none}" >&2
  exit 1
fi
deb=${debs[0]}
ln -sf "$(basename "$deb")" "$out/velto.deb"
dpkg-deb -x "$deb" "$out/root"

failed=0
expect() {
  [[ -e $out/root$1 || -L $out/root$1 ]] || {
    echo "missing from the package: $1" >&2
    failed=1
  }
}
for path in /usr/lib/velto/velto /usr/lib/velto/web/app.html \
  /usr/lib/velto/web-extensions/libvelto.so \
  /usr/bin/velto "/usr/share/applications/$app_id.desktop" \
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/man/man1/velto.1.gz \
  /usr/share/doc/velto/copyright /usr/share/doc/velto/changelog.gz; do
  expect "$path"
done
link=$(readlink "$out/root/usr/bin/velto" || true)
[[ $link == ../lib/velto/velto ]] || {
  echo "/usr/bin/velto should be a relative link to ../lib/velto/velto, is '$link'" >&2
  failed=1
}

# Computed by dpkg-shlibdeps: the package of each library the binaries link must appear,
# versioned, under whatever name this release gives it (libgtk-3-0, libgtk-3-0t64, ...).
depends=$(dpkg-deb -f "$deb" Depends)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for library in libc.so.6 libgtk-3.so.0 libwebkit2gtk-4.1.so.0 libsecret-1.so.0 libpipewire-0.3.so.0; do
  package=$(dpkg-query -S "*/$multiarch/$library" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [[ -z $package ]]; then
    echo "no installed package holds $library" >&2
    failed=1
  elif ! [[ $depends =~ (^|, )$package(:any)?\ \(\>= ]]; then
    echo "Depends lacks a versioned $package (which holds $library): $depends" >&2
    failed=1
  fi
done
exit "$failed"
