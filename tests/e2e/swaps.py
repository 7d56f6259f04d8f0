#!/usr/bin/python3
"""usage: swaps.py SECONDS [PID]

Counts, for SECONDS, the pictures that every client of $DISPLAY presents
to the X server, and with PID the CPU time that process spends meanwhile.
Prints key=value lines:
  swaps=N          the presenting requests seen (all kinds together)
  put_image=N  shm_put_image=N  present_pixmap=N  glx_swap_buffers=N
                   the same, by kind
  cpu_ticks=N      PID's user and system time over the count (/proc/PID/stat,
                   every thread of it), in clock ticks
  ticks_per_s=N    the clock ticks in a second
  seconds=S        how long the count ran

A GL swap reaches the X server as one of these requests: Mesa's software
rasterizers put the finished picture into the window (core PutImage, or
MIT-SHM's ShmPutImage where the client shares memory with the server), a
direct renderer hands a pixmap to Present, an indirect one sends GLX's
SwapBuffers. The RECORD extension shows each request as the server gets it,
from any client, without touching the one that sends it: a count of 0 means
no swap reached the screen, whoever swapped."""
import os
import sys
import threading
import time

from Xlib import display
from Xlib.ext import record

X_PUT_IMAGE = 72
SHM_PUT_IMAGE = 3       # MIT-SHM's minor opcode
PRESENT_PIXMAP = 1      # Present's
GLX_SWAP_BUFFERS = 11   # GLX's


def cpu_ticks(pid):
    if pid is None:
        return 0
    with open(f'/proc/{pid}/stat', encoding='ascii') as f:
        # The command name, in parentheses, may hold blanks: count from after it.
        fields = f.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    seconds = float(argv[1])
    pid = int(argv[2]) if len(argv) == 3 else None

    recorder = display.Display()
    control = display.Display()
    if not recorder.has_extension('RECORD'):
        print('swaps.py: the X server has no RECORD extension', file=sys.stderr)
        return 2
    kinds = {(X_PUT_IMAGE, 0): 'put_image'}
    ranges = [{'core_requests': (X_PUT_IMAGE, X_PUT_IMAGE)}]
    for name, minor, kind in (('MIT-SHM', SHM_PUT_IMAGE, 'shm_put_image'),
                              ('Present', PRESENT_PIXMAP, 'present_pixmap'),
                              ('GLX', GLX_SWAP_BUFFERS, 'glx_swap_buffers')):
        ext = recorder.query_extension(name)
        if ext is None:
            continue
        kinds[(ext.major_opcode, minor)] = kind
        ranges.append({'ext_requests': (ext.major_opcode, ext.major_opcode, minor, minor)})
    empty = {'core_requests': (0, 0), 'core_replies': (0, 0), 'ext_requests': (0, 0, 0, 0),
             'ext_replies': (0, 0, 0, 0), 'delivered_events': (0, 0), 'device_events': (0, 0),
             'errors': (0, 0), 'client_started': False, 'client_died': False}
    context = recorder.record_create_context(0, [record.AllClients],
                                             [dict(empty, **r) for r in ranges])

    counts = dict.fromkeys(kinds.values(), 0)
    span = {}

    def seen(reply):
        if reply.category == record.StartOfData:
            # Recording from here on: the CPU time and the clock start now.
            span['ticks'] = cpu_ticks(pid)
            span['start'] = time.monotonic()
            span['timer'] = threading.Timer(seconds, stop)
            span['timer'].start()
            return
        if reply.category != record.FromClient:
            return
        data = reply.data
        # One or more whole requests, each with its length in 4-byte units
        # (0: BIG-REQUESTS, the length follows).
        while len(data) >= 4:
            major, minor = data[0], data[1]
            order = 'big' if reply.client_swapped else 'little'
            length = int.from_bytes(data[2:4], order)
            if length == 0 and len(data) >= 8:
                length = int.from_bytes(data[4:8], order)
            kind = kinds.get((major, 0 if major < 128 else minor))
            if kind:
                counts[kind] += 1
            if length == 0:
                break
            data = data[length * 4:]

    def stop():
        span['ticks'] = cpu_ticks(pid) - span['ticks']
        span['seconds'] = time.monotonic() - span['start']
        control.record_disable_context(context)
        control.flush()

    recorder.record_enable_context(context, seen)  # until stop() ends it
    # The end of the data may come before stop() has let go of its display.
    span['timer'].join()
    recorder.record_free_context(context)
    recorder.close()
    control.close()
    print(f'swaps={sum(counts.values())}')
    for kind, n in counts.items():
        print(f'{kind}={n}')
    print(f'cpu_ticks={span["ticks"]}')
    print(f'ticks_per_s={os.sysconf("SC_CLK_TCK")}')
    print(f'seconds={span["seconds"]:.2f}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
