"""Guards for a test written in Python: what it starts outside itself is ended, and what it makes
is removed, whatever its ending (an assertion, an exception, a signal turned into SystemExit).

    with Guards() as guards:
        xvfb = guards.spawn(["Xvfb", ":140"])       # a process group of its own
        work = guards.tempdir("brunomel-orca")       # a folder under $TMPDIR
        guards.on_exit(lambda: print("done"))        # any clean-up step

Released last first when the block ends. A process is ended with its group: SIGTERM, up to 2 s
to go, then SIGKILL. What is started inherits the environment, so a test run's marker
(BRUNOMEL_TEST_RUN) and TMPDIR reach it, and the run's final check can find what escaped.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def end_group(pgid, grace=2.0):
    """Ends process group `pgid`: SIGTERM, up to `grace` seconds, then SIGKILL."""
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 2.0)):
        if not _group_alive(pgid):
            return
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and _group_alive(pgid):
            time.sleep(0.02)


class Guards:
    def __init__(self):
        self._steps = []

    def __enter__(self):
        # A SIGTERM ends the block as an exception would, so the guards still run.
        self._previous = signal.signal(signal.SIGTERM, self._on_term)
        return self

    def _on_term(self, signum, frame):
        raise SystemExit(128 + signum)

    def on_exit(self, step):
        self._steps.append(step)

    def spawn(self, argv, **options):
        options.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, start_new_session=True, **options)

        def release():
            end_group(process.pid)
            try:
                process.wait(timeout=2)
            except subprocess.TimeoutExpired:
                pass

        self.on_exit(release)
        return process

    def tempdir(self, prefix="brunomel-"):
        path = tempfile.mkdtemp(prefix=prefix)
        self.on_exit(lambda: shutil.rmtree(path, ignore_errors=True))
        return path

    def release(self):
        while self._steps:
            step = self._steps.pop()
            try:
                step()
            except Exception as error:  # the other steps still run
                print(f"guards: a clean-up step failed: {error}")

    def __exit__(self, *exc):
        self.release()
        signal.signal(signal.SIGTERM, self._previous)
        return False
