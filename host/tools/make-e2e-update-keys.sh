#!/bin/sh
# Makes what the end-to-end programs' updates are trusted with, once per build folder: a
# minisign key pair (update.pub, update.key, no password) and a self-signed certificate for
# 127.0.0.1 (server.pem, server.key) that those programs take as their only CA.
# Usage: make-e2e-update-keys.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
if [ ! -s "$dir/update.pub" ] || [ ! -s "$dir/update.key" ]; then
  rm -f "$dir/update.pub" "$dir/update.key"
  minisign -G -W -p "$dir/update.pub" -s "$dir/update.key" >/dev/null
fi
if [ ! -s "$dir/server.pem" ] || [ ! -s "$dir/server.key" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$dir/server.key" -out "$dir/server.pem" 2>/dev/null
fi
chmod 600 "$dir/update.key" "$dir/server.key"
