"""The live tier's harness failing on purpose once what it starts is up: an Xvfb of its own and
xterm with a shell on it, started as the live tier starts them (tests/live); run by
tests/guards/guards_test.sh in a test run of its own, which then checks nothing of it is left."""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "live"))
import live_terminals_test as live  # noqa: E402

if not shutil.which("xterm") or not shutil.which("Xvfb"):
    print("SKIPPED: xterm or Xvfb is not installed")
    sys.exit(0)
work = tempfile.mkdtemp(prefix="brunomel-live-guards-")
try:
    with live.Guards() as guards:
        env = dict(os.environ, HOME=work)
        display = live.start_display(guards, env, work)
        live.spawn_logged(guards, ["xterm", "-e", "sh"], env=env, log=os.path.join(work, "xterm"))
        screen = live.Screen(display, env, work)
        assert screen.find_window(20), "xterm did not open a window"
        print(f"failing on purpose: Xvfb on {display} and xterm up", flush=True)
        raise RuntimeError("failing on purpose")
finally:
    shutil.rmtree(work, ignore_errors=True)
