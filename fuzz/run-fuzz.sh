#!/bin/sh
# Builds the fuzz targets with clang and runs each for a fixed time.
#   run-fuzz.sh <source folder> <build folder> <seconds per target>
# New inputs are kept in <build folder>/corpus-<target>; a crash fails the run.
set -eu
src=$1
build=$2
seconds=$3
cmake -S "$src/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
for target in lang gfx bmp; do
    corpus="$build/corpus-$target"
    mkdir -p "$corpus"
    echo "fuzz_$target: $seconds s"
    (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
        -print_final_stats=1 "$corpus" "$src/fuzz/seeds/$target")
done
