#!/usr/bin/env bash
# The host's folders form layers: config → api → lib → shell (→ main.cpp). A folder includes
# only from its own layer and those below it, and only shell/ may touch the platform (GTK,
# GLib/GIO, WebKitGTK, JavaScriptCore, libsoup, libsecret). Fails with one line per violation.
# Usage: check-layers.sh [HOST_SOURCE_DIR]   (default: the host folder this script lives in)
set -uo pipefail
host=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$host/src
layers=(config api lib shell)
status=0

rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

fail() {
  echo "check-layers: $*"
  status=1
}

# Lines of code without // comments, prefixed "file:line:".
code_lines() { grep -HnE '' "$@" 2>/dev/null | sed -E 's#//.*$##'; }

files_of() {
  local dir=$1
  [ "$dir" = config ] && dir=$host/config || dir=$src/$dir
  find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) 2>/dev/null | sort
}

platform_headers='#[[:space:]]*include[[:space:]]*[<"](gtk|gdk|gdk-pixbuf|glib|glib-object|gio|gobject|webkit2?|webkitgtk[^/]*|jsc|JavaScriptCore|libsoup[^/]*|libsecret)[/.]'
platform_calls='\b(g|gtk|gdk|webkit|jsc|soup|secret)_[a-z0-9_]+[[:space:]]*\(|\b(GError|GObject|GtkWidget|GtkWindow|GtkApplication|WebKit[A-Z][A-Za-z]*|JSCValue|SecretSchema|SecretValue|gchar|gboolean|gpointer|gsize|gssize)\b'

for layer in config api lib; do
  mapfile -t files < <(files_of "$layer")
  [ ${#files[@]} -gt 0 ] || continue
  while IFS= read -r hit; do fail "$layer/ may not include a platform header: ${hit#"$host/"}"; done \
    < <(code_lines "${files[@]}" | grep -E "$platform_headers")
  while IFS= read -r hit; do fail "$layer/ may not call the platform: ${hit#"$host/"}"; done \
    < <(code_lines "${files[@]}" | grep -vE '#[[:space:]]*include' | grep -E "$platform_calls")
done

# Includes go downwards only.
for layer in "${layers[@]}"; do
  own=$(rank "$layer")
  mapfile -t files < <(files_of "$layer")
  [ ${#files[@]} -gt 0 ] || continue
  while IFS= read -r hit; do
    target=$(sed -E 's#.*include[[:space:]]*"([^/"]+)/.*#\1#' <<<"$hit")
    other=$(rank "$target")
    [ "$other" -lt 0 ] && continue
    [ "$other" -gt "$own" ] && fail "$layer/ may not include $target/: ${hit#"$host/"}"
  done < <(code_lines "${files[@]}" | grep -E '#[[:space:]]*include[[:space:]]*"[^/"]+/')
done

# One library per folder: a folder's build file compiles only its own sources and links no
# platform package unless it is the shell.
for layer in api lib; do
  build=$src/$layer/CMakeLists.txt
  [ -f "$build" ] || { fail "$layer/ has no CMakeLists.txt of its own"; continue; }
  while IFS= read -r hit; do fail "$layer/CMakeLists.txt compiles another folder's source: $hit"; done \
    < <(grep -nE '\.\./[^ )]*\.(cpp|h)' "$build")
  while IFS= read -r hit; do fail "$layer/CMakeLists.txt uses a platform package: $hit"; done \
    < <(grep -niE '(gtk|glib|gio-|webkit|secret|soup)' "$build" | grep -vE '^[0-9]+:[[:space:]]*#')
done

[ $status -eq 0 ] && echo "check-layers: host layers are clean (${layers[*]})"
exit $status
