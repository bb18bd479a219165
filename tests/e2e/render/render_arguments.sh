#!/bin/sh
# Bad arguments get one line on stderr and exit status 2; good ones write
# what they promise.
render=$1
dir=$2/arguments
rm -rf "$dir"; mkdir -p "$dir"
fail=0

expect_status() {
  want=$1; shift
  timeout 30 "$render" "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  lines=$(wc -l <"$dir/err")
  if [ "$got" -ne "$want" ] || { [ "$want" -eq 2 ] && [ "$lines" -ne 1 ]; }; then
    echo "FAIL: $* -> status $got, $lines stderr lines (want $want)"; cat "$dir/err"; fail=1
  fi
}

ok="--time-step 0.05 --frames 3"
expect_status 2 --size 0x10 $ok --raw "$dir/a"
expect_status 2 --size 16385x10 $ok --raw "$dir/a"
expect_status 2 --size 10x-4 $ok --raw "$dir/a"
expect_status 2 --size 10 $ok --raw "$dir/a"
expect_status 2 --size 10x10 --time-step 0.00009 --frames 3 --raw "$dir/a"
expect_status 2 --size 10x10 --time-step 10.5 --frames 3 --raw "$dir/a"
expect_status 2 --size 10x10 --time-step abc --frames 3 --raw "$dir/a"
expect_status 2 --size 10x10 --time-step 0.05 --frames -1 --raw "$dir/a"
# Plain decimal only, and the range decided on the digits as written.
for step in 0x1p-3 " 0.1" "0.1 " +0.1 -0 1e-1 0.1e0 . "" inf nan 10.0000001 10.00000000000000000001 \
            0.00009999 0.0000 11 010.1; do
  expect_status 2 --size 10x10 --time-step "$step" --frames 3 --raw "$dir/a"
done
for step in 0.0001 .5 5. 0010 10.000 0.00010; do
  expect_status 0 --size 4x4 --time-step "$step" --frames 1 --raw "$dir/a"
done
for size in " 10x10" "10x 10" +10x10 10x+10 0x10x10 10X10 10x10x 1e1x10 10x10.0; do
  expect_status 2 --size "$size" $ok --raw "$dir/a"
done
for frames in " 3" +3 -0 3.0 0x3 9223372036854775808 ""; do
  expect_status 2 --size 10x10 --time-step 0.05 --frames "$frames" --raw "$dir/a"
done
for stream in -1 65536 " 1" 1.0 0x1 ""; do
  expect_status 2 --size 10x10 $ok --stream "$stream" --raw "$dir/a"
done
# Stream 0 is the default stream; another stream draws another picture.
expect_status 0 --size 64x48 --time-step 0.05 --frames 40 --stream 0 --raw "$dir/s0.raw"
expect_status 0 --size 64x48 --time-step 0.05 --frames 40 --raw "$dir/default.raw"
expect_status 0 --size 64x48 --time-step 0.05 --frames 40 --stream 1 --raw "$dir/s1.raw"
cmp -s "$dir/s0.raw" "$dir/default.raw" || { echo "FAIL: --stream 0 is not the default stream"; fail=1; }
cmp -s "$dir/s0.raw" "$dir/s1.raw" && { echo "FAIL: --stream 1 draws the default stream's picture"; fail=1; }
expect_status 2 --size 10x10 $ok
expect_status 2 --size 10x10 $ok --raw "$dir/a" --png "$dir/b"
expect_status 2 --size 10x10 $ok --settings "$dir/no-such.ini" --raw "$dir/a"
expect_status 2 --size 10x10 $ok --bogus 1 --raw "$dir/a"
expect_status 0 --help
# Frames into a folder: --every and --first only with a folder, one output
# kind, and at least one frame to write.
mkdir -p "$dir/frames"
expect_status 2 --size 10x10 $ok --raw "$dir/a" --every 2
expect_status 2 --size 10x10 $ok --raw "$dir/a" --first 1
expect_status 2 --size 10x10 $ok --raw "$dir/a" --raw-frames "$dir/frames"
expect_status 2 --size 10x10 $ok --png-frames "$dir/frames" --raw-frames "$dir/frames"
for every in 0 -1 +2 " 2" 2.0 ""; do
  expect_status 2 --size 10x10 $ok --raw-frames "$dir/frames" --every "$every"
done
for first in -1 +1 1.5 ""; do
  expect_status 2 --size 10x10 $ok --raw-frames "$dir/frames" --first "$first"
done
expect_status 2 --size 10x10 $ok --raw-frames "$dir/frames" --first 4
expect_status 2 --size 10x10 $ok --raw-frames "$dir/frames" --every 4
expect_status 2 --size 10x10 $ok --raw-frames "$dir/no-such-folder"
[ -z "$(ls -A "$dir/frames")" ] || { echo "FAIL: a refused folder run wrote files"; fail=1; }

# A settings file that is not a small regular file is refused at once: a
# device, a FIFO without a writer, a FIFO whose writer sends nothing, a
# sparse 2 GB file. A link to a regular file is read.
ln -s /dev/zero "$dir/zero.ini"
mkfifo "$dir/fifo.ini"
truncate -s 2G "$dir/sparse.ini"
for ini in zero.ini fifo.ini sparse.ini; do
  expect_status 2 --size 10x10 $ok --settings "$dir/$ini" --raw "$dir/a"
done
sleep 60 <>"$dir/fifo.ini" &
holder=$!
expect_status 2 --size 10x10 $ok --settings "$dir/fifo.ini" --raw "$dir/a"
kill $holder
grep -q "not a regular file" "$dir/err" || { echo "FAIL: no reason given"; cat "$dir/err"; fail=1; }
printf '[Section]\r\n\273\262\275\336= 0\r\n' >"$dir/real.ini"
ln -s "$dir/real.ini" "$dir/link.ini"
expect_status 0 --size 10x10 $ok --settings "$dir/link.ini" --raw "$dir/a"

# 10 is the largest time step; zero frames give a black surface.
expect_status 0 --size 7x5 --time-step 10 --frames 0 --raw "$dir/zero.raw"
[ "$(wc -c <"$dir/zero.raw")" -eq 140 ] || { echo "FAIL: raw size"; fail=1; }
[ -z "$(tr -d '\000' <"$dir/zero.raw")" ] || { echo "FAIL: zero frames not black"; fail=1; }

expect_status 0 --size 64x48 --time-step 0.05 --frames 40 --png "$dir/frame.png"
head -c 8 "$dir/frame.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || { echo "FAIL: not a PNG"; fail=1; }

# Drawing paths: --raster takes a row's name; FLURVANE_RASTER with a name no
# row has says the known ones in one line and still draws, the same bytes.
expect_status 2 --size 10x10 $ok --raster sse9 --raw "$dir/a"
grep -q "portable, reference" "$dir/err" || { echo "FAIL: --raster sse9 names no known path"; cat "$dir/err"; fail=1; }
expect_status 0 --size 40x30 --time-step 0.05 --frames 20 --raster reference --raw "$dir/reference.raw"
FLURVANE_RASTER=sse9 timeout 30 "$render" --size 40x30 --time-step 0.05 --frames 20 --raw "$dir/unknown.raw" \
  >"$dir/out" 2>"$dir/err" || { echo "FAIL: FLURVANE_RASTER=sse9 did not draw"; fail=1; }
if [ "$(wc -l <"$dir/err")" -ne 1 ] || ! grep -q "FLURVANE_RASTER=sse9.*known: .*portable, reference" "$dir/err"; then
  echo "FAIL: FLURVANE_RASTER=sse9 should say the known paths in one line:"; cat "$dir/err"; fail=1
fi
cmp -s "$dir/reference.raw" "$dir/unknown.raw" || { echo "FAIL: FLURVANE_RASTER=sse9 changed the bytes"; fail=1; }
FLURVANE_RASTER=reference timeout 30 "$render" --size 40x30 --time-step 0.05 --frames 20 --raw "$dir/named.raw" \
  2>"$dir/err" && [ ! -s "$dir/err" ] && cmp -s "$dir/reference.raw" "$dir/named.raw" ||
  { echo "FAIL: FLURVANE_RASTER=reference"; cat "$dir/err"; fail=1; }

if [ $fail -eq 0 ]; then echo "all argument cases passed"; else echo "work folder kept: $dir" >&2; fi
exit $fail
