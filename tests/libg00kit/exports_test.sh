#!/bin/sh
# The shared library's dynamic symbols: every one it defines is a g00kit_
# name, and every function the header declares is among them.
# Usage: exports_test.sh LIBRARY HEADER
set -eu
library=$1
header=$2
# Version nodes (type A) name the symbol version, not a symbol.
defined=$(nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u)
status=0
stray=$(printf '%s\n' "$defined" | grep -v '^g00kit_' || true)
if [ -n "$stray" ]; then
  echo "exported besides the interface:"
  printf '  %s\n' $stray
  status=1
fi
for name in $(grep -oE 'G00KIT_API [^(]*\bg00kit_[a-z0-9_]+\(' "$header" | sed -E 's/.*\b(g00kit_[a-z0-9_]+)\($/\1/'); do
  if ! printf '%s\n' "$defined" | grep -qx "$name"; then
    echo "declared but not exported: $name"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "exports: only the interface, all of it"
exit "$status"
