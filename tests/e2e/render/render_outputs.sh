#!/bin/sh
# Where flurvane-render's output goes: a regular file is replaced whole or
# not at all, anything else is written as it stands and never removed, and
# every failure is exit status 2 with one line on stderr.
#
# usage: render_outputs.sh RENDER WORKDIR [root]
# With "root", the cases that need root run (device nodes made with mknod, a
# full tmpfs); without root they are skipped (exit 77).
render=$1
dir=$2/outputs-${3:-plain}
fail=0
args="--size 64x48 --time-step 0.05 --frames 20"

run() {  # run WANT ARGS...: the status and, for 2, exactly one stderr line
  want=$1; shift
  timeout 30 "$render" "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  if [ "$got" -ne "$want" ] || { [ "$want" -eq 2 ] && [ "$(wc -l <"$dir/err")" -ne 1 ]; }; then
    echo "FAIL: $* -> status $got (want $want)"; cat "$dir/err"; fail=1
  fi
}
check() {  # check WHAT COMMAND...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
only() {  # only FOLDER NAMES...: the folder holds exactly these names
  folder=$1; shift
  [ "$(ls -A "$folder" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}

if [ "$3" = root ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skipped: not root"; exit 77; }
  rm -rf "$dir"; mkdir -p "$dir/dev" "$dir/full"
  # Device nodes made here: a full device and a null device. The writes to
  # the full one fail, and neither node is removed or replaced.
  mknod "$dir/dev/full" c 1 7 && mknod "$dir/dev/null" c 1 3 || { echo "skipped: mknod refused"; exit 77; }
  run 2 $args --png "$dir/dev/full"
  run 2 --size 4x4 --time-step 0.05 --frames 1 --raw "$dir/dev/full"  # 64 bytes, under any buffer
  grep -q "No space left on device" "$dir/err" || { echo "FAIL: reason"; cat "$dir/err"; fail=1; }
  run 0 $args --png "$dir/dev/null"
  run 0 $args --raw "$dir/dev/null"
  check "the device nodes are still there, as made" \
    test -c "$dir/dev/full" -a -c "$dir/dev/null" -a "$(stat -c %t:%T "$dir/dev/full")" = 1:7
  check "nothing was left beside the devices" only "$dir/dev" full null

  # A full file system: the old file stays whole, no new or partial file.
  if ! mount -t tmpfs -o size=128k tmpfs "$dir/full"; then echo "skipped: cannot mount a tmpfs"; exit 77; fi
  trap 'umount "$dir/full"' EXIT
  printf 'old picture' >"$dir/full/frame.png"
  dd if=/dev/zero of="$dir/full/filler" bs=4k 2>/dev/null
  run 2 $args --png "$dir/full/frame.png"
  run 2 $args --raw "$dir/full/new.raw"
  run 2 --size 4x4 --time-step 0.05 --frames 1 --raw "$dir/full/small.raw"
  check "the old file is whole" test "$(cat "$dir/full/frame.png")" = "old picture"
  check "no new or partial file on the full file system" only "$dir/full" filler frame.png
  [ $fail -eq 0 ] && echo "all root output cases passed"
  exit $fail
fi

rm -rf "$dir"; mkdir -p "$dir/a"
# A new file, then a replacement that keeps the mode and leaves nothing beside.
run 0 $args --png "$dir/a/frame.png"
head -c 8 "$dir/a/frame.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || { echo "FAIL: not a PNG"; fail=1; }
chmod 600 "$dir/a/frame.png"
printf 'old' >"$dir/a/frame.raw"
run 0 $args --png "$dir/a/frame.png"
run 0 $args --raw "$dir/a/frame.raw"
check "the replaced file keeps its mode" test "$(stat -c %a "$dir/a/frame.png")" = 600
check "the raw file is the whole frame" test "$(wc -c <"$dir/a/frame.raw")" -eq $((64 * 48 * 4))
check "nothing left beside the outputs" only "$dir/a" frame.png frame.raw

# A link to a regular file stays a link; the file it points to is replaced.
ln -s frame.raw "$dir/a/link.raw"
run 0 --size 4x4 --time-step 0.05 --frames 1 --raw "$dir/a/link.raw"
check "the link stays a link to the new frame" test -L "$dir/a/link.raw" -a "$(wc -c <"$dir/a/frame.raw")" -eq 64

# A FIFO gets the bytes and stays a FIFO.
mkfifo "$dir/a/pipe"
cat "$dir/a/pipe" >"$dir/piped" &
reader=$!
run 0 --size 7x5 --time-step 0.05 --frames 3 --raw "$dir/a/pipe"
wait $reader
check "the FIFO passed the whole frame on and is still a FIFO" \
  test -p "$dir/a/pipe" -a "$(wc -c <"$dir/piped")" -eq 140

# Frames into a folder in one run: the frames F, F+K ... up to N, each the
# same bytes as a run that ends there, replaced whole (an old file keeps its
# mode) with nothing left beside them.
mkdir "$dir/frames"
printf 'old' >"$dir/frames/frame-0017.raw"
chmod 600 "$dir/frames/frame-0017.raw"
run 0 --size 16x12 --time-step 0.05 --frames 23 --first 5 --every 6 --raw-frames "$dir/frames"
check "the frames 5, 11, 17 and 23 are there, and only they" \
  only "$dir/frames" frame-0005.raw frame-0011.raw frame-0017.raw frame-0023.raw
for n in 5 11 17 23; do
  run 0 --size 16x12 --time-step 0.05 --frames $n --raw "$dir/single.raw"
  check "frame $n of the folder run is the single run's frame" cmp -s "$dir/single.raw" "$dir/frames/frame-00$(printf %02d $n).raw"
done
check "the replaced frame keeps its mode" test "$(stat -c %a "$dir/frames/frame-0017.raw")" = 600
run 0 --size 16x12 --time-step 0.05 --frames 12000 --first 11998 --png-frames "$dir/frames"
check "names have the digits of the last frame" test -f "$dir/frames/frame-11998.png" -a -f "$dir/frames/frame-12000.png"
run 0 $args --png "$dir/single.png"
run 0 $args --first 20 --png-frames "$dir/frames"
check "a PNG frame of the folder run is the single run's PNG" cmp -s "$dir/single.png" "$dir/frames/frame-0020.png"
rm -f "$dir/single.raw" "$dir/single.png"
# A frame that cannot be written ends the run: status 2, one line naming it.
mkdir "$dir/frames/frame-0002.raw"
run 2 --size 4x4 --time-step 0.05 --frames 3 --raw-frames "$dir/frames"
grep -q "frame-0002.raw" "$dir/err" || { echo "FAIL: the message names the frame"; cat "$dir/err"; fail=1; }

# A folder in the way, a missing folder, a folder that cannot be written.
mkdir "$dir/a/folder.png"
run 2 $args --png "$dir/a/folder.png"
run 2 $args --png "$dir/missing/frame.png"
check "the folder in the way is untouched" test -d "$dir/a/folder.png" -a -z "$(ls -A "$dir/a/folder.png")"
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$dir/closed"; chmod 500 "$dir/closed"
  run 2 $args --png "$dir/closed/frame.png"
  chmod 700 "$dir/closed"
fi

if [ $fail -eq 0 ]; then echo "all output cases passed"; else echo "work folder kept: $dir" >&2; fi
exit $fail
