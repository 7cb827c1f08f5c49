#!/bin/sh
# Runs a test program in a mount namespace of its own, in which the dumper simulators that
# others have mounted on this machine are unmounted: zu-dezedu-cli scans every drive, and must
# see only the simulator of the test. Where no namespace can be made (not root, no unshare),
# the program runs as it is and skips the tests that another simulator would disturb.
if [ -z "$ZU_OWN_MOUNTS" ] && [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    ZU_OWN_MOUNTS=1 exec unshare --mount --propagation private sh "$0" "$@"
fi
if [ -n "$ZU_OWN_MOUNTS" ]; then
    # Only in this namespace: the others keep their mounts.
    findmnt -rn -t fuse.dumper-sim -o TARGET | while read -r target; do
        umount -l "$target"
    done
fi
exec "$@"
