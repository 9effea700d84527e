"""A Python test that fails on purpose once what it starts is up (a process group of its own and
a folder), owned through tests/support/guards.py; run by tests/guards/guards_test.sh in a test
run of its own, which then checks that nothing of it is left. CASE: "exception" or "signal"."""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from guards import Guards  # noqa: E402

case = sys.argv[1]
with Guards() as guards:
    work = guards.tempdir("brunomel-python-")
    shell = guards.spawn(["sh", "-c", "sleep 600 & sleep 600"])
    assert os.path.isdir(work) and shell.poll() is None
    print(f"failing on purpose ({case}): process group {shell.pid} and {work} up", flush=True)
    if case == "signal":
        os.kill(os.getpid(), signal.SIGTERM)
    raise RuntimeError("failing on purpose")
