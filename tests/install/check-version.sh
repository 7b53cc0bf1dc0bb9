#!/bin/sh
# Each program prints "NAME VERSION" for --version and exits with 0, with no
# display to connect to:
#   check-version.sh VERSION PROGRAM...
set -u
version=$1
shift
failures=0
for program in "$@"; do
  name=$(basename "$program")
  expected="$name $version"
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: '$program --version' printed '$got' (status $status), expected '$expected'"
    failures=$((failures + 1))
  else
    echo "ok: $got"
  fi
done
[ $# -gt 0 ] && [ "$failures" -eq 0 ]
