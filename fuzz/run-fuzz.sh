#!/bin/sh
# Builds fuzz targets with clang and runs each for a given time.
#   run-fuzz.sh <source folder> <build folder> <seconds per target> [target...]
# Targets: lang gfx bmp langsrc backup provisioning regpath profile, or "all"; without
# any, the language and skin readers (lang gfx bmp). New inputs are kept in
# <build folder>/corpus-<target>, a crash input in <build folder>/crash-*; a crash fails
# the run. A long run of one target, e.g. ten minutes:
#   sh fuzz/run-fuzz.sh . build-fuzz 600 backup
set -eu
src=$1
build=$2
seconds=$3
shift 3
targets="$*"
[ -z "$targets" ] && targets="lang gfx bmp"
[ "$targets" = all ] && targets="lang gfx bmp langsrc backup provisioning regpath profile"
# The targets run inside the build folder: both folders as absolute paths.
mkdir -p "$build"
src=$(cd "$src" && pwd)
build=$(cd "$build" && pwd)
cmake -S "$src/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=""
for target in $targets; do names="$names fuzz_$target"; done
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $names
for target in $targets; do
    corpus="$build/corpus-$target"
    mkdir -p "$corpus"
    echo "fuzz_$target: $seconds s"
    (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
        -print_final_stats=1 "$corpus" "$src/fuzz/seeds/$target")
done
