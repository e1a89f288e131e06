#!/bin/sh
# Installs the build into a scratch prefix and builds a C99 program against
# what was installed, three ways: through pkg-config, statically through
# pkg-config beside C++ functions of its own under names the internals also
# have, and as
# a CMake project through find_package(g00kit). Each then converts every
# source of the golden table (the samples and every fuzz seed): a source
# that `g00kit convert` converts comes out with the BMP file's pixels and,
# as PNG, as the same file byte for byte, with nothing written to stdout or
# stderr; every other source is refused with a nonzero code.
#
#   consumer_test.sh BUILD SOURCE_TREE G00KIT CC CXX [FLAGS]
set -eu
build=$1
tree=$2
g00kit=$3
cc=$4
cxx=$5
flags=${6:-}
here=$tree/tests/libg00kit/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name g00kit.pc)
[ -n "$pc" ] || { echo "no g00kit.pc installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
export PKG_CONFIG_LIBDIR="$(dirname "$pc")" PKG_CONFIG_PATH=
strict="-std=c99 -Wall -Wextra -pedantic -Werror"

# shellcheck disable=SC2046,SC2086
$cc $strict $flags "$here/consumer.c" $(pkg-config --cflags --libs g00kit) -Wl,-rpath,"$libdir" -o "$work/shared"
consumers=shared
if [ -e "$libdir/libg00kit.a" ]; then
  # shellcheck disable=SC2086
  $cxx -Wall -Wextra -Werror $flags -c "$here/clash.cpp" -o "$work/clash.o"
  # shellcheck disable=SC2046,SC2086
  $cc $strict $flags "$here/consumer.c" "$work/clash.o" $(pkg-config --cflags g00kit) "$libdir/libg00kit.a" \
    $(pkg-config --static --libs g00kit | sed 's/ -lg00kit / /') -o "$work/static"
  consumers="$consumers static"
fi
cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
cp "$work/cmake/consumer" "$work/cmake-built"
consumers="$consumers cmake-built"

export SOURCE_DATE_EPOCH=1700000000
failures=0
checked=0
# The golden table: source, bytes, type, size, bmp result, png result, ...
while IFS="$(printf '\t')" read -r source _ _ _ bmp png _; do
  case $source in '#'*|'') continue ;; esac
  path=$tree/$source
  name=$(basename "$source")
  rm -rf "$work/out"
  mkdir -p "$work/out/bmp" "$work/out/png"
  "$g00kit" convert -q -f bmp -o "$work/out/bmp" "$path" 2>/dev/null || true
  "$g00kit" convert -q --png compat -o "$work/out/png" "$path" 2>/dev/null || true
  for consumer in $consumers; do
    status=0
    "$work/$consumer" "$path" "$work/out/$consumer.raw" >"$work/out/said" 2>"$work/out/why" || status=$?
    if [ "$bmp" = Ok ]; then
      if [ "$status" -ne 0 ]; then
        echo "FAIL $consumer: $source was refused: $(cat "$work/out/why")"; failures=$((failures + 1))
      elif [ -s "$work/out/said" ] || [ -s "$work/out/why" ]; then
        # The library writes nothing to the program's terminal.
        echo "FAIL $consumer: decoding $source wrote to stdout or stderr"; failures=$((failures + 1))
      elif ! tail -c +55 "$work/out/bmp/${name%.*}.bmp" | cmp -s - "$work/out/$consumer.raw"; then
        echo "FAIL $consumer: $source decodes to other pixels than convert's BMP"; failures=$((failures + 1))
      fi
    elif [ "$status" -ne 1 ] || ! grep -qE ': [1-9][0-9]* ' "$work/out/why"; then
      echo "FAIL $consumer: $source ($bmp for convert) was not refused with a nonzero code (status $status)"
      failures=$((failures + 1))
    fi
    status=0
    "$work/$consumer" "$path" "$work/out/$consumer.png" 2>/dev/null || status=$?
    if [ "$png" = Ok ]; then
      if [ "$status" -ne 0 ] || ! cmp -s "$work/out/png/${name%.*}.png" "$work/out/$consumer.png"; then
        echo "FAIL $consumer: $source as PNG is not convert's file"; failures=$((failures + 1))
      fi
    elif [ "$status" -ne 1 ]; then
      echo "FAIL $consumer: $source ($png for convert's PNG) was not refused as PNG (status $status)"
      failures=$((failures + 1))
    fi
  done
  checked=$((checked + 1))
done <"$tree/tests/golden/golden.tsv"

[ "$checked" -gt 0 ] || { echo "the golden table lists no source"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "consumers ($consumers): every source as convert makes it"
