#!/bin/sh
# Mounts a 16 KiB tmpfs holding old.mvhwid in each DIR and fills it to the last byte, or unmounts them
# again: full_disk.sh mount|unmount DIR... Each test gets a disk of its own, since each lists what its
# failed writes left there. As root the mount must work; elsewhere it is reported as skipped (exit 77)
# and the full-disk cases fall back to a write cut short through the file seam.
set -u
command=$1
shift
for dir in "$@"; do
  case $command in
    mount)
      umount "$dir" 2>/dev/null
      mkdir -p "$dir"
      if ! mount -t tmpfs -o size=16k tmpfs "$dir"; then
        if [ "$(id -u)" -eq 0 ]; then
          echo "cannot mount a tmpfs as root" >&2
          exit 1
        fi
        echo "not root, no tmpfs: the full-disk cases cut the write short instead"
        exit 77
      fi
      printf 'Format=MVX-HWID-1\r\nProduct=old\r\n' >"$dir/old.mvhwid"
      dd if=/dev/zero of="$dir/filler" bs=512 2>/dev/null
      df -k "$dir"
      ;;
    unmount)
      umount "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null
      rmdir "$dir" 2>/dev/null
      ;;
  esac
done
exit 0
