#!/usr/bin/env python3
"""Records the bytes real terminal emulators send for the keys the key tables cover.

Each installed emulator is started on a virtual X display (Xvfb) running this script's catcher,
which takes the terminal the way the program does (alternate screen, hidden cursor, autowrap off,
the keypad in numeric mode, alternate scroll off, raw mode) and writes down what arrives. The
keys are pressed with xdotool as real key events (XTEST), one at a time; the mouse wheel too.

    tools/record_keys.py [--display :110] [--out tests/fixtures/recorded_keys.tsv] [NAME...]

Writes one line per key: emulator, its Debian package version, the TERM it set, the key, and the
bytes as C-style escapes ("" where the terminal sent nothing). Emulators that are not installed
or do not start are reported and left out; the rows of emulators not recorded in this run are
kept from the existing fixture.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

# The key names the fixture uses, and the xdotool key that presses each. The names are those the
# key-table tests parse: modifiers joined with "+", then the key.
KEYS = [
    ("F1", "F1"), ("F2", "F2"), ("F3", "F3"), ("F4", "F4"), ("F5", "F5"), ("F6", "F6"),
    ("F7", "F7"), ("F8", "F8"), ("F9", "F9"), ("F10", "F10"), ("F11", "F11"), ("F12", "F12"),
    ("Shift+F1", "shift+F1"), ("Ctrl+F1", "ctrl+F1"), ("Alt+F1", "alt+F1"),
    ("Shift+F3", "shift+F3"), ("Ctrl+F3", "ctrl+F3"), ("Alt+F3", "alt+F3"),
    ("Ctrl+Shift+F3", "ctrl+shift+F3"),
    ("Shift+F5", "shift+F5"), ("Ctrl+F5", "ctrl+F5"), ("Alt+F5", "alt+F5"),
    ("Shift+F11", "shift+F11"), ("Ctrl+F11", "ctrl+F11"), ("Alt+F11", "alt+F11"),
    ("Shift+F4", "shift+F4"),
    ("Insert", "Insert"), ("Delete", "Delete"), ("Home", "Home"), ("End", "End"),
    ("Page Up", "Prior"), ("Page Down", "Next"),
    ("Up", "Up"), ("Down", "Down"), ("Left", "Left"), ("Right", "Right"), ("Ctrl+Up", "ctrl+Up"),
    ("Tab", "Tab"), ("Shift+Tab", "shift+Tab"), ("Enter", "Return"), ("Escape", "Escape"),
    ("Backspace", "BackSpace"), ("Space", "space"), ("a", "a"), ("Shift+a", "shift+a"),
    ("Alt+x", "alt+x"), ("Ctrl+c", "ctrl+c"),
    ("keypad *", "KP_Multiply"), ("keypad /", "KP_Divide"), ("keypad -", "KP_Subtract"),
    ("keypad +", "KP_Add"), ("keypad Enter", "KP_Enter"), ("Ctrl+keypad *", "ctrl+KP_Multiply"),
]
# Keys an emulator keeps for itself and acts on, and the press that undoes what it did, so the
# keys after it reach the catcher again (what the undo sends is not recorded).
UNDO = {
    "gnome-terminal": {"F10": "Escape", "F11": "F11"},
    "konsole": {"F11": "F11"},
}
# The wheel: xdotool's buttons 4 (up) and 5 (down), with the program's alternate scroll off.
WHEEL = [("Wheel up", "4"), ("Wheel down", "5")]

# What the program writes when it takes the terminal, as far as it changes what keys send.
TAKE = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b>\x1b[?1007l"
GIVE_BACK = "\x1b[?1007h\x1b[?7h\x1b[?25h\x1b[?1049l"

# name, Debian package, the command that runs `argv` in it with an 80x25 window.
EMULATORS = {
    "xterm": ("xterm", lambda argv: ["xterm", "-geometry", "80x25+0+0", "-e"] + argv),
    "urxvt": ("rxvt-unicode", lambda argv: ["urxvt", "-geometry", "80x25+0+0", "-e"] + argv),
    "st": ("stterm", lambda argv: ["stterm", "-g", "80x25+0+0", "-e"] + argv),
    "kitty": ("kitty", lambda argv: ["kitty", "-o", "initial_window_width=80c",
                                     "-o", "initial_window_height=25c", "--"] + argv),
    "alacritty": ("alacritty", lambda argv: ["alacritty", "-o", "window.dimensions.columns=80",
                                             "-o", "window.dimensions.lines=25", "-e"] + argv),
    "konsole": ("konsole", lambda argv: ["konsole", "--separate", "--nofork", "-e"] + argv),
    "gnome-terminal": ("gnome-terminal",
                       lambda argv: ["gnome-terminal", "--wait", "--geometry=80x25+0+0", "--"] + argv),
}


def escape(data):
    out = []
    for b in data:
        if b == 0x1b:
            out.append("\\e")
        elif b == 0x5c:
            out.append("\\\\")
        elif 0x20 < b < 0x7f:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def catch(control, out):
    """The catcher, run inside the emulator: records the bytes each key sends."""
    tty_fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(tty_fd)
    tty.setraw(tty_fd)
    os.write(tty_fd, TAKE.encode())
    control_fd = os.open(control, os.O_RDONLY | os.O_NONBLOCK)
    env = " ".join(f"{k}={os.environ[k]}" for k in (
        "TERM", "COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID")
        if k in os.environ)
    records, current, got, pending = [], None, bytearray(), b""
    with open(out + ".ready", "w") as ready:
        ready.write(env + "\n")
    try:
        while True:
            readable, _, _ = select.select([tty_fd, control_fd], [], [], 1.0)
            if tty_fd in readable:
                got += os.read(tty_fd, 4096)
            if control_fd in readable:
                chunk = os.read(control_fd, 4096)
                if not chunk:  # the writer closed: reopen to wait for the next one
                    os.close(control_fd)
                    control_fd = os.open(control, os.O_RDONLY | os.O_NONBLOCK)
                    continue
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if current is not None:
                        records.append((current, bytes(got)))
                    got = bytearray()
                    command = line.decode()
                    if command == "END":
                        with open(out, "w") as f:
                            f.write(env + "\n")
                            for name, data in records:
                                f.write(f"{name}\t{escape(data)}\n")
                        return
                    current = command[4:] if command.startswith("KEY ") else None
    finally:
        os.write(tty_fd, GIVE_BACK.encode())
        termios.tcsetattr(tty_fd, termios.TCSANOW, saved)


class Processes:
    """Every process the recorder starts, each in a group of its own, ended on every path."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        p = subprocess.Popen(argv, start_new_session=True, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        self.started.append(p)
        return p

    def end_all(self):
        for p in reversed(self.started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.started):
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        self.started = []


def package_version(package):
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                       capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def wait_for(path, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return False


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)


def record(name, display, work):
    package, command = EMULATORS[name]
    version = package_version(package)
    if not version or not shutil.which(command([])[0]):
        return None, f"{name}: not installed"
    processes = Processes()
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    for k in ("TERM", "COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
              "KITTY_WINDOW_ID", "TMUX", "STY"):
        env.pop(k, None)
    env["HOME"] = os.path.join(work, "home")
    os.makedirs(env["HOME"], exist_ok=True)
    control = os.path.join(work, f"{name}.control")
    out = os.path.join(work, f"{name}.keys")
    os.mkfifo(control)
    try:
        processes.start(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"])
        time.sleep(1.0)
        catcher = [sys.executable, os.path.abspath(__file__), "--catch", control, out]
        if name == "gnome-terminal":
            processes.start(["dbus-run-session", "--"] + command(catcher),
                            env=dict(env, GSETTINGS_BACKEND="memory"))
        else:
            processes.start(command(catcher), env=env)
        if not wait_for(out + ".ready", 30):
            return None, f"{name}: did not start on {display}"
        time.sleep(1.0)
        xdotool(display, "mousemove", "200", "150")
        xdotool(display, "search", "--onlyvisible", "--name", ".", "windowfocus", "%@")
        with open(control, "w") as c:
            for key, press in KEYS + WHEEL:
                c.write(f"KEY {key}\n")
                c.flush()
                time.sleep(0.15)
                if (key, press) in WHEEL:
                    xdotool(display, "click", press)
                else:
                    xdotool(display, "key", "--clearmodifiers", press)
                time.sleep(0.35)
                undo = UNDO.get(name, {}).get(key)
                if undo:
                    c.write("SKIP\n")
                    c.flush()
                    time.sleep(0.15)
                    xdotool(display, "key", "--clearmodifiers", undo)
                    time.sleep(0.5)
            c.write("END\n")
        if not wait_for(out, 10):
            return None, f"{name}: the catcher wrote nothing"
        with open(out + ".ready") as f:
            env_line = f.read().strip()
        term = next((w[5:] for w in env_line.split() if w.startswith("TERM=")), "")
        rows = []
        with open(out) as f:
            f.readline()
            for line in f:
                key, data = line.rstrip("\n").split("\t", 1)
                rows.append(f"{name}\t{version}\t{term}\t{key}\t{data}")
        return rows, f"{name} {version}: {len(rows)} keys, {env_line}"
    finally:
        processes.end_all()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--catch":
        catch(sys.argv[2], sys.argv[3])
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", default=":110")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "tests",
                                                      "fixtures", "recorded_keys.tsv"))
    parser.add_argument("names", nargs="*", default=list(EMULATORS))
    args = parser.parse_args()
    kept = {}
    if os.path.exists(args.out):
        with open(args.out) as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                kept.setdefault(line.split("\t", 1)[0], []).append(line.rstrip("\n"))
    with tempfile.TemporaryDirectory() as work:
        for name in args.names:
            rows, said = record(name, args.display, work)
            print(said, flush=True)
            if rows:
                kept[name] = rows
    with open(args.out, "w") as f:
        f.write("# Written by tools/record_keys.py: the bytes each emulator sent for each key,\n"
                "# pressed with xdotool on Xvfb with the terminal in the program's modes.\n"
                "# emulator\tversion\tTERM\tkey\tbytes (\\e is ESC; empty: nothing sent)\n")
        for name in EMULATORS:
            for row in kept.get(name, []):
                f.write(row + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
