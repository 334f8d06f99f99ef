#!/usr/bin/env bash
# faketime.sh DATE CMD...   runs CMD with its clock starting at DATE (any
#                           form `date -d` reads), through libfaketime
#                           preloaded into CMD itself
# faketime.sh --check       status 0 when libfaketime is here
#
# With FAKETIME_PIDS set to a file, the process id CMD will have is added to
# it, so that once CMD has ended the caller can remove what the library left
# for that id: /dev/shm/sem.faketime_sem_ID and /dev/shm/faketime_shm_ID.
#
# The faketime command would do the same, but it creates a semaphore and a
# shared-memory segment named after its process id in /dev/shm, which stay
# behind when a signal ends it (Ctrl-C in a test, a timeout); a later
# faketime that gets the same process id then refuses to start ("sem_open:
# File exists").  The library opens such leftovers as they are, but it
# makes the same two for every process it is preloaded into and removes them
# only when that process exits normally: one ended by a signal leaves them
# too.  CMD takes this script's place (exec), so signals reach it with
# nothing between, and it keeps this script's process id.
set -eu

lib=
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
    /usr/local/lib/faketime/libfaketime.so.1; do
    if [ -e "$candidate" ]; then
        lib=$candidate
        break
    fi
done

if [ "${1:-}" = --check ]; then
    [ -n "$lib" ]
    exit
fi
if [ $# -lt 2 ]; then
    echo "usage: faketime.sh DATE CMD..." >&2
    exit 2
fi
if [ -z "$lib" ]; then
    echo "faketime.sh: libfaketime.so.1 is not installed (Debian package libfaketime)" >&2
    exit 127
fi

# "@" starts the clock at that moment and lets it run, as faketime does.
start=$(date -d "$1" '+%Y-%m-%d %H:%M:%S')
shift
export FAKETIME="@$start"
if [ -n "${FAKETIME_PIDS:-}" ]; then
    echo $$ >>"$FAKETIME_PIDS"
    unset FAKETIME_PIDS
fi
export LD_PRELOAD="$lib${LD_PRELOAD:+:$LD_PRELOAD}"
exec "$@"
