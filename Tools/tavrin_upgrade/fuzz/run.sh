#!/bin/sh
# Builds the HEX parser's libFuzzer target with clang under AddressSanitizer
# and runs it. Not part of the normal build or test run.
#
# usage: fuzz/run.sh [seconds]   (default 300)
# The build and the corpus go to $TAVRIN_FUZZ_DIR (default /tmp/tavrin_fuzz).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
seconds=${1:-300}
out=${TAVRIN_FUZZ_DIR:-/tmp/tavrin_fuzz}
mkdir -p "$out/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "$here/hex_fuzz.cpp" "$src/hex_image.cpp" -o "$out/tavrin_hex_fuzz"

# Seeds: a few well-formed records of every type.
printf ':0400100001020304E2\r\n:020000040001F9\n:0100000001FE\n:00000001FF\n' > "$out/corpus/seed1"
printf ':020000021000EC\n:0400000300000000F9\n:0400000500000100F6\n:00000001FF' > "$out/corpus/seed2"
# '!' asks the target to set every checksum right (see hex_fuzz.cpp).
printf '!:020000040000FA\n:10FFF000000102030405060708090A0B0C0D0E0F00\n:00000001FF\n' > "$out/corpus/seed3"

"$out/tavrin_hex_fuzz" -max_total_time="$seconds" -max_len=4096 -dict="$here/hex.dict" \
    -print_final_stats=1 "$out/corpus"
