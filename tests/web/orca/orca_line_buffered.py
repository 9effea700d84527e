# Runs Orca for a test's private desktop. Two things differ from running `orca` itself: its debug
# log is written a line at a time, so what it speaks can be read while it runs (Orca opens the
# file fully buffered), and it does not refuse to start when another Orca of the same user runs
# elsewhere on the machine (it looks for one by process name alone, whatever its desktop; this
# one has a D-Bus session and an accessibility bus of its own).
# Usage: orca_line_buffered.py LOG [orca arguments...]
import builtins
import runpy
import sys

log = sys.argv[1]
real_open = builtins.open


def open_line_buffered(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        return real_open(file, mode, buffering=1)
    return real_open(file, mode, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv = ['orca', '--debug-file', log] + sys.argv[2:]
launcher = runpy.run_path('/usr/bin/orca', run_name='orca_launcher')
launcher['main'].__globals__['otherOrcas'] = lambda: []
sys.exit(launcher['main']())
