#!/bin/sh
# Mounts a 16 KiB tmpfs holding old.mvhwid and fills it to the last byte, or unmounts it again:
# full_disk.sh mount|unmount DIR. Where mounting is not allowed the full-disk case skips.
set -u
dir=$2
case $1 in
  mount)
    umount "$dir" 2>/dev/null
    mkdir -p "$dir"
    if ! mount -t tmpfs -o size=16k tmpfs "$dir" 2>/dev/null; then
      echo "cannot mount a tmpfs here: the full-disk case will skip"
      exit 0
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
exit 0
