# The rows of zorvik-mount in scripts/bench, which sources this file from
# BENCH_DIR once the corpus is made: a long 16-bit stereo file of the music
# (mount547: 546,840,056 bytes as WAV, the size of the file ffmpegfs's users
# report on) and the tree of 2,000 samples, seen through three FUSE file
# systems side by side:
#   zorvik-mount         the NCW files (mount547.ncw, tree-ncw/) as WAV files
#   ffmpegfs             the same audio as FLAC, --desttype=wav
#   bindfs               the real WAV files passed through: the cost of FUSE
# Every row mounts afresh before its clock starts (ffmpegfs's disk cache
# emptied too) and unmounts after it stops; the rows and file systems are
# interleaved, RUNS rounds after a warm-up round, and the medians shown.
# The sources stay in the page cache throughout (warm), for all three.

mount_work=$work/mount-bench
zorvik_mount=$root/build-bench/mount/zorvik-mount
# A file system of an earlier run that died may still hold the mount point.
fusermount3 -uz "$mount_work/points/view" 2>/dev/null || true
rm -rf "$mount_work"
mkdir -p "$mount_work"/{zorvik,ffmpegfs,bindfs}/{long,tree} "$mount_work/points" "$mount_work/ffmpegfs-cache"

# The inputs of each file system: hard links to the corpus (the trees copied
# as links too), the long file and the FLAC made once.
if [[ ! -e mount547.done ]]; then
  sox render-16.wav mount547.wav repeat 4 trim 0 136710003s
  in_terminal "$zorvik" mount547.wav mount547.ncw
  flac -s -f -o mount547.flac mount547.wav
  touch mount547.done
fi
if [[ ! -e tree-flac.done ]]; then
  rm -rf tree-flac
  (cd tree && find . -type d -exec mkdir -p ../tree-flac/{} \;)
  (cd tree && find . -name '*.wav' -print0 | xargs -0 -P "$(nproc)" -I{} sh -c 'flac -s -f -o "../tree-flac/${1%.wav}.flac" "$1"' _ {})
  touch tree-flac.done
fi
ln mount547.ncw "$mount_work/zorvik/long/mount547.ncw"
ln mount547.flac "$mount_work/ffmpegfs/long/mount547.flac"
ln mount547.wav "$mount_work/bindfs/long/mount547.wav"
cp -al tree-ncw/. "$mount_work/zorvik/tree/"
cp -al tree-flac/. "$mount_work/ffmpegfs/tree/"
cp -al tree/. "$mount_work/bindfs/tree/"

point=$mount_work/points/view
mkdir -p "$point"
mount_pid=
mount_fs() {  # mount_fs SYSTEM SET: mounted at $point, in the foreground as $mount_pid
  local source=$mount_work/$1/$2
  case $1 in
    zorvik) "$zorvik_mount" "$source" "$point" -f 2>/dev/null & ;;
    ffmpegfs)
      rm -rf "$mount_work/ffmpegfs-cache" && mkdir -p "$mount_work/ffmpegfs-cache"
      ffmpegfs -f --desttype=wav --cachepath="$mount_work/ffmpegfs-cache" "$source" "$point" >/dev/null 2>&1 &
      ;;
    bindfs) bindfs -f -r "$source" "$point" 2>/dev/null & ;;
  esac
  mount_pid=$!
  local i
  for ((i = 0; i < 600; i++)); do mountpoint -q "$point" && return 0; sleep 0.05; done
  echo "$1 did not mount $source" >&2
  exit 1
}
unmount_fs() {
  fusermount3 -u "$point" 2>/dev/null || fusermount3 -uz "$point"
  wait "$mount_pid" 2>/dev/null || true
}
trap 'fusermount3 -uz "$point" 2>/dev/null' EXIT

long_size=$(stat -c %s mount547.wav)
at90=$((long_size * 9 / 10 / 4096))
# Row, "@" between its parts: name, set, command (run in $point, $long the long file:
# ffmpegfs names it mount547.flac.wav), and whether it runs twice on one
# mount (the second run timed).
mount_rows=(
  "first 44 bytes@long@head -c 44 \$long >/dev/null@"
  "cat whole file@long@cat \$long >/dev/null@"
  "cat whole file again@long@cat \$long >/dev/null@again"
  "4 KiB at 90 %@long@dd if=\$long bs=4096 skip=$at90 count=1 status=none >/dev/null@"
  "ls -lR tree@tree@ls -lR . >/dev/null@"
  "first 64 KiB of every file@tree@find . -type f -print0 | xargs -0 -n 64 head -qc 65536 >/dev/null@"
)
systems=(zorvik ffmpegfs bindfs)
declare -A mount_times mount_peaks mount_failures
run_row() {  # run_row ROW SYSTEM ROUND
  local name set command again start end peak
  IFS='@' read -r name set command again <<<"${mount_rows[$1]}"
  mount_fs "$2" "$set"
  local long=mount547.wav
  [[ $2 == ffmpegfs ]] && long=mount547.flac.wav
  [[ -n $again ]] && { (cd "$point" && long=$long bash -c "$command") || true; }
  start=$(date +%s%N)
  # A file system that fails (ffmpegfs has been seen to abort) is counted,
  # not timed as if it had done the work.
  if ! (cd "$point" && long=$long bash -c "$command") 2>/dev/null; then
    mount_failures[$name $2]=$((${mount_failures[$name $2]:-0} + 1))
  fi
  end=$(date +%s%N)
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$mount_pid/status" 2>/dev/null || echo 0)
  unmount_fs
  if (($3 > 0)); then
    mount_times[$name $2]+="$(((end - start) / 1000)) "
    mount_peaks[$name $2]+="$peak "
  fi
}

# Whether each file system reports the size a reader gets, for every file.
size_check() {  # size_check SYSTEM SET: files whose stat size differs from the bytes read
  mount_fs "$1" "$2"
  local wrong
  wrong=$(cd "$point" && find . -type f -print0 | xargs -0 -n 1 sh -c 'test "$(stat -c %s "$1")" = "$(wc -c <"$1")" || echo "$1"' _ | wc -l)
  unmount_fs
  echo "$wrong"
}

echo "== zorvik-mount, ffmpegfs and bindfs: $runs interleaved rounds after a warm-up round"
for ((round = 0; round <= runs; round++)); do
  echo "   round $round of $runs"
  for row in "${!mount_rows[@]}"; do
    for system in "${systems[@]}"; do run_row "$row" "$system" "$round"; done
  done
done

mount_median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf '\n%-28s %12s %12s %12s %10s %12s\n' row "zorvik s" "ffmpegfs s" "bindfs s" "x bindfs" "x ffmpegfs"
for row in "${mount_rows[@]}"; do
  IFS='@' read -r name _ <<<"$row"
  z=$(echo "${mount_times[$name zorvik]}" | mount_median)
  f=$(echo "${mount_times[$name ffmpegfs]}" | mount_median)
  b=$(echo "${mount_times[$name bindfs]}" | mount_median)
  awk -v n="$name" -v z="$z" -v f="$f" -v b="$b" \
    'BEGIN {printf "%-28s %12.4f %12.4f %12.4f %10.2f %12.3f\n", n, z / 1e6, f / 1e6, b / 1e6, z / b, z / f}'
done
for key in "${!mount_failures[@]}"; do echo "failed: $key, ${mount_failures[$key]} of $((runs + 1)) runs"; done
# ffmpegfs's first read of the file (its fresh cat), the yardstick.
first=$(echo "${mount_times[cat whole file ffmpegfs]}" | mount_median)
echo "every zorvik-mount row against ffmpegfs's first whole read ($(awk -v f="$first" 'BEGIN {printf "%.3f", f / 1e6}') s):"
for row in "${mount_rows[@]}"; do
  IFS='@' read -r name _ <<<"$row"
  z=$(echo "${mount_times[$name zorvik]}" | mount_median)
  awk -v n="$name" -v z="$z" -v f="$first" 'BEGIN {printf "  %-28s %8.1f x faster\n", n, f / z}'
done
printf '\npeak resident memory of the mount process (MiB, the largest row median):\n'
for system in "${systems[@]}"; do
  most=0
  for row in "${mount_rows[@]}"; do
    IFS='@' read -r name _ <<<"$row"
    kib=$(echo "${mount_peaks[$name $system]}" | mount_median)
    ((kib > most)) && most=$kib
  done
  awk -v s="$system" -v k="$most" 'BEGIN {printf "  %-10s %8.1f\n", s, k / 1024}'
done
printf '\nfiles whose reported size differs from the bytes read:\n'
for system in "${systems[@]}"; do
  echo "  $system: mount547 $(size_check "$system" long), tree $(size_check "$system" tree) of $(find tree -type f | wc -l)"
done
echo "mount547.wav: $long_size bytes; tree: $(du -sb tree | cut -f1) bytes of WAV in $(find tree -type f | wc -l) files"
rm -rf "$mount_work"
trap - EXIT
