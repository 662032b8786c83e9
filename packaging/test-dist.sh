#!/usr/bin/env bash
# make dist end to end with a throwaway release key: the .deb unpacks into a temporary root
# with the programs, the link handler, icons and the user unit; the update package and the
# manifest verify with the matching public key.
# Usage: packaging/test-dist.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-dist: $*" >&2; exit 1; }

minisign -G -W -p "$work/test.pub" -s "$work/test.key" >/dev/null
"$repo/packaging/make-dist" --no-build --build "$build" --out "$work/dist" --key "$work/test.key" >/dev/null

version=$(head -n1 "$repo/VERSION")
deb=$(ls "$work"/dist/orvane-desktop_"$version"_*.deb) || fail "no .deb"
ls "$work"/dist/orvane-"$version"-linux-*.tar.gz >/dev/null || fail "no tarball"
[ "$(dpkg-deb -f "$deb" Package)" = orvane-desktop ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/orvane usr/bin/orvane-service; do [ -x "$root/$f" ] || fail "$f missing"; done
for f in usr/share/icons/hicolor/32x32/apps/app.orvane.Orvane.png \
  usr/share/icons/hicolor/256x256/apps/app.orvane.Orvane.png \
  usr/lib/systemd/user/orvane-service.service \
  usr/share/doc/orvane-desktop/examples/orvane-service.toml \
  usr/share/doc/orvane-desktop/examples/nginx-orvane.conf; do
  [ -f "$root/$f" ] || fail "$f missing"
done
# Each library the programs link directly comes from a package the .deb depends on, so
# both start on a machine that has only what installing the package brought.
depends=$(dpkg-deb -f "$deb" Depends)
for program in usr/bin/orvane usr/bin/orvane-service; do
  libraries=$(ldd "$root/$program")
  for soname in $(objdump -p "$root/$program" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(awk -v s="$soname" '$1 == s && $3 ~ /^\// { print $3 }' <<<"$libraries")
    [ -n "$path" ] || fail "$program: $soname not found"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null ||
      dpkg -S "/usr$path" 2>/dev/null) || fail "$program: no package owns $path"
    owner=${owner%%:*}
    sed 's/, /\n/g' <<<"$depends" | awk '{ print $1 }' | grep -Fxq "$owner" || fail "$program needs $soname from $owner, not in Depends: $depends"
  done
done
entry=$root/usr/share/applications/app.orvane.Orvane.desktop
grep -qx 'MimeType=x-scheme-handler/orvane;' "$entry" || fail "desktop entry is not the orvane: handler"
grep -qx 'Exec=orvane %U' "$entry" || fail "desktop entry does not start the installed program"
# Debian 12's validator predates desktop entry 1.5 (Version=1.5, SingleMainWindow); anything
# else it reports is a fault.
if command -v desktop-file-validate >/dev/null; then
  complaints=$(desktop-file-validate "$entry" 2>&1 | grep -v -e 'value "1.5" for key "Version"' \
    -e 'key "SingleMainWindow"' || true)
  [ -z "$complaints" ] || fail "desktop entry: $complaints"
fi
grep -q '^ExecStart=/usr/bin/orvane-service ' "$root/usr/lib/systemd/user/orvane-service.service" ||
  fail "user unit does not start the installed service"

# What the package's postinst does, in the temporary root: then the desktop names our handler.
if command -v update-desktop-database >/dev/null && command -v xdg-mime >/dev/null; then
  update-desktop-database -q "$root/usr/share/applications"
  handler=$(env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/share" \
    XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/none" XDG_DATA_DIRS="$root/usr/share" \
    xdg-mime query default x-scheme-handler/orvane)
  [ "$handler" = app.orvane.Orvane.desktop ] || fail "xdg-mime names \"$handler\" for orvane:"
fi

# The update: the package is the program, signed for this version; the manifest points at it.
manifest=$work/dist/stable.json
minisign -Vm "$manifest" -p "$work/test.pub" >/dev/null || fail "manifest signature"
package=$(ls "$work"/dist/orvane-"$version"-linux-* | grep -v -e '\.minisig$' -e '\.tar\.gz$')
minisign -Vm "$package" -p "$work/test.pub" >/dev/null || fail "package signature"
cmp -s "$package" "$root/usr/bin/orvane" || fail "update package differs from the packaged program"
python3 - "$manifest" "$version" "$package" <<'PY' || fail "manifest content"
import base64, json, os, sys
m = json.load(open(sys.argv[1]))
assert m["version"] == sys.argv[2], m
(platform, entry), = m["platforms"].items()
assert platform.startswith("linux-"), platform
assert entry["url"].startswith("https://") and entry["url"].endswith(os.path.basename(sys.argv[3])), entry
sig = base64.b64decode(entry["signature"]).decode()
assert f"version:{sys.argv[2]}" in sig.splitlines()[2].split(), sig
PY
echo "test-dist: ok ($(basename "$deb"))"
