#!/usr/bin/env python3
"""The real program in real terminal emulators on a virtual X display, pressed by xdotool.

    live_terminals_test.py BRUNOMEL BRUNOMEL_WITHOUT_F11 [TERMINAL...]

For each terminal (xterm with Debian's TERM=xterm, GNOME Terminal for VTE), from a shell in it:
the menu, F1 and its brown bar in the colour the terminal was told to show it in, the wheel on
the table (the table stays), a letter (the menu again), Ctrl+F3, F5 (the shell's colours, title
and prompt back, exit status 0); then a SIGTERM and a fatal report, each giving the title and the
prompt back. Screens are told apart by the colours a screenshot shows. A terminal that cannot
start here is skipped with a message. Every process started ends on every path.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from guards import Guards  # noqa: E402  (every process started ends with its group, any ending)

SKIPPED_ALL = 77  # no terminal could start: the run is a skip, not a pass
DISPLAYS = [f":{n}" for n in range(110, 120)]
TITLE_BEFORE = "live-before"
PROGRAM_TITLE = "brunomel"

# The VGA text palette the program draws with, by PC colour number, from the tests' one copy.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                       "screen_facts.json")) as facts:
    _PALETTE = [int(c, 16) for c in json.load(facts)["palette"]]
VGA = {"brown": _PALETTE[6], "light red": _PALETTE[12], "light blue": _PALETTE[9],
       "light green": _PALETTE[10]}
XTERM_BROWN_256 = 0xAF5F00  # entry 130 of the 256-colour palette, the nearest to VGA brown
# The sixteen colours xterm is told to use (Debian's own): in them brown would be olive.
XTERM_THEME = ["#000000", "#CD0000", "#00CD00", "#CDCD00", "#0000EE", "#CD00CD", "#00CDCD",
               "#E5E5E5", "#7F7F7F", "#FF0000", "#00FF00", "#FFFF00", "#5C5CFF", "#FF00FF",
               "#00FFFF", "#FFFFFF"]
XTERM_BG = 0x101820
XTERM_FG = 0xD0D0C0


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def spawn_logged(guards, argv, env=None, log=None):
    """Starts argv in a process group of its own, owned by `guards`, its output to `log`."""
    out = open(log, "wb") if log else subprocess.DEVNULL
    try:
        return guards.spawn(argv, env=env, stdout=out,
                            stderr=subprocess.STDOUT if log else subprocess.DEVNULL)
    finally:
        if log:
            out.close()


class Screen:
    """One terminal window on one display."""

    def __init__(self, display, env, work):
        self.display = display
        self.env = env
        self.work = work
        self.window = None

    def run(self, *argv, check=True):
        r = subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise Failure(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def find_window(self, seconds):
        """The largest visible window: the terminal's (a terminal may map smaller ones too)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               env=self.env, capture_output=True, text=True, timeout=10)
            sized = [(self.geometry(i), i) for i in r.stdout.split()]
            sized = [(g[2] * g[3], i) for g, i in sized if g]
            if sized:
                self.window = max(sized)[1]
                self.run("xdotool", "mousemove", "--window", self.window, "100", "100")
                self.run("xdotool", "windowfocus", "--sync", self.window, check=False)
                return True
            time.sleep(0.2)
        return False

    def geometry(self, window):
        """x, y, width, height of `window` on the screen, or None when it is gone."""
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                           capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            return None
        values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            return None

    def title(self):
        return self.run("xdotool", "getwindowname", self.window).strip()

    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "15", text)
        self.key("Return")

    def wheel(self, button, times):
        self.run("xdotool", "click", "--repeat", str(times), "--delay", "60", button)

    def pixels(self):
        """The window's pixels as 0xRRGGBB, counted: the screen's image, cut to the window (a
        shot of the window itself can hang while a terminal redraws it)."""
        path = os.path.join(self.work, "shot.ppm")
        for attempt in range(3):
            try:
                self.run("import", "-window", "root", "-depth", "8", path)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise Failure("no screenshot could be taken in 30 s, three times")
        where = self.geometry(self.window)
        if where is None:
            raise Failure("the terminal's window is gone")
        with open(path, "rb") as f:
            data = f.read()
        fields, at = [], 0
        while len(fields) < 4:  # P6 width height maxval, with comments
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        at += 1
        screen_width, screen_height = int(fields[1]), int(fields[2])
        x, y, width, height = where
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + width, screen_width), min(y + height, screen_height)
        body = bytearray()
        for row in range(y0, y1):
            start = at + (row * screen_width + x0) * 3
            body += data[start:start + (x1 - x0) * 3]
        counts = {}
        for i in range(0, len(body) - 2, 3):
            rgb = (body[i] << 16) | (body[i + 1] << 8) | body[i + 2]
            counts[rgb] = counts.get(rgb, 0) + 1
        return counts


def near(counts, rgb, distance=40):
    r0, g0, b0 = rgb >> 16, (rgb >> 8) & 255, rgb & 255
    n = 0
    for c, k in counts.items():
        r, g, b = c >> 16, (c >> 8) & 255, c & 255
        if abs(r - r0) <= distance and abs(g - g0) <= distance and abs(b - b0) <= distance:
            n += k
    return n


def hexrgb(rgb):
    return "#%06X" % rgb


class Terminal:
    """What differs between the terminals: how each starts, what it is told to show brown as."""

    def __init__(self, name, brown):
        self.name = name
        self.brown = brown


def screen_is(counts, brown, screen):
    bar = counts.get(brown, 0)
    if screen == "F1 table":
        return bar > 400 and near(counts, VGA["light red"]) > 50
    if screen == "F3 table":
        return bar > 400 and near(counts, VGA["light blue"]) > 50
    if screen == "menu":
        return bar == 0 and near(counts, VGA["light green"]) > 200
    if screen == "shell":
        return bar == 0 and near(counts, VGA["light green"]) == 0 and near(
            counts, VGA["light red"]) == 0
    raise ValueError(screen)


def wait_for_screen(screen, terminal, want, seconds=10):
    deadline = time.monotonic() + seconds
    counts = {}
    while time.monotonic() < deadline:
        counts = screen.pixels()
        if screen_is(counts, terminal.brown, want):
            return counts
        time.sleep(0.3)
    top = sorted(counts.items(), key=lambda kv: -kv[1])[:6]
    raise Failure(f"{terminal.name}: not the {want}; the screenshot's commonest colours: " +
                  ", ".join(f"{hexrgb(c)} x{k}" for c, k in top))


def wait_for_file(path, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.1)
            with open(path) as f:
                return f.read().strip()
        time.sleep(0.1)
    return None


def prompt_back(screen, terminal, expect_status, background, what):
    """After an ending: the shell's colours, the title found, and a prompt that takes a command."""
    counts = wait_for_screen(screen, terminal, "shell")
    dominant = max(counts.items(), key=lambda kv: kv[1])[0]
    if dominant != background:
        raise Failure(f"{terminal.name} after {what}: the background is {hexrgb(dominant)}, "
                      f"the terminal's is {hexrgb(background)}")
    title = screen.title()
    if title != TITLE_BEFORE:
        raise Failure(f"{terminal.name} after {what}: the title is {title!r}, "
                      f"not {TITLE_BEFORE!r} as before")
    out = os.path.join(screen.work, f"status-{what.replace(' ', '-')}")
    screen.type(f"echo $? >{out}")
    status = wait_for_file(out)
    if status != str(expect_status):
        raise Failure(f"{terminal.name} after {what}: the shell answered {status!r}, "
                      f"not the exit status {expect_status}")


def start_program(screen, terminal, binary, pid_file):
    if os.path.exists(pid_file):
        os.unlink(pid_file)
    screen.type(f"sh -c 'echo $$ >{pid_file}; exec {binary}'")
    pid = wait_for_file(pid_file)
    if pid is None:
        raise Failure(f"{terminal.name}: the program did not start")
    return int(pid)


def start_display(owned, env, work):
    """An X display of our own: the first of DISPLAYS that no other server holds (another run
    of these tests may hold one). Sets DISPLAY in `env`."""
    for display in DISPLAYS:
        env["DISPLAY"] = display
        xvfb = spawn_logged(owned, ["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                                    "tcp"], log=os.path.join(work, "xvfb.log"))
        for _ in range(50):
            if xvfb.poll() is not None:
                break  # taken: "Server is already active for display"
            if subprocess.run(["xdotool", "getmouselocation"], env=env, capture_output=True,
                              timeout=10).returncode == 0:
                time.sleep(0.3)  # the server that answered is ours only if ours still runs
                if xvfb.poll() is None:
                    return display
                break
            time.sleep(0.1)
    raise Skip("no X display free among " + " ".join(DISPLAYS))


def session(terminal, argv_for, env, work, brunomel, without_f11, checks):
    with Guards() as owned:
        display = start_display(owned, env, work)
        screen = Screen(display, env, work)
        spawn_logged(owned, argv_for(), env=env, log=os.path.join(work, terminal.name + ".log"))
        if not screen.find_window(20):
            raise Skip(f"{terminal.name} did not open a window on {display}")
        time.sleep(1.0)
        screen.type(f"printf '\\033]2;{TITLE_BEFORE}\\007'; clear")
        time.sleep(0.5)
        counts = wait_for_screen(screen, terminal, "shell")
        background = max(counts.items(), key=lambda kv: kv[1])[0]
        if screen.title() != TITLE_BEFORE:
            raise Skip(f"{terminal.name} shows no title set by its shell")
        pid_file = os.path.join(work, "pid")

        start_program(screen, terminal, brunomel, pid_file)
        wait_for_screen(screen, terminal, "menu")
        checks.append("menu")
        if screen.title() != PROGRAM_TITLE:
            raise Failure(f"{terminal.name}: the title while it runs is {screen.title()!r}")
        checks.append("title while running")
        screen.key("F1")
        counts = wait_for_screen(screen, terminal, "F1 table")
        checks.append(f"F1: the brown bar in {hexrgb(terminal.brown)} "
                      f"({counts.get(terminal.brown, 0)} pixels)")
        screen.wheel("4", 3)
        screen.wheel("5", 3)
        time.sleep(1.0)
        wait_for_screen(screen, terminal, "F1 table", seconds=1)
        checks.append("the wheel on the table: the table stays")
        screen.key("a")
        wait_for_screen(screen, terminal, "menu")
        checks.append("a letter: the menu")
        screen.key("ctrl+F3")
        wait_for_screen(screen, terminal, "F3 table")
        screen.key("a")
        wait_for_screen(screen, terminal, "menu")
        checks.append("Ctrl+F3: the second table")
        screen.key("F5")
        prompt_back(screen, terminal, 0, background, "F5")
        checks.append("F5: colours, title and prompt back, status 0")

        pid = start_program(screen, terminal, brunomel, pid_file)
        wait_for_screen(screen, terminal, "menu")
        os.kill(pid, signal.SIGTERM)
        prompt_back(screen, terminal, 128 + signal.SIGTERM, background, "SIGTERM")
        checks.append("SIGTERM: colours, title and prompt back, status 143")

        pid = start_program(screen, terminal, without_f11, pid_file)
        deadline = time.monotonic() + 15
        time.sleep(1.5)  # keys typed in the report's first moments are thrown away
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            screen.key("y")
            time.sleep(0.5)
        prompt_back(screen, terminal, 255, background, "a fatal report")
        checks.append("a fatal report: colours, title and prompt back, status 255")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    brunomel, without_f11 = (os.path.abspath(a) for a in sys.argv[1:3])
    wanted = sys.argv[3:] or ["xterm", "gnome-terminal"]
    passed = failed = skipped = 0
    for name in wanted:
        work = tempfile.mkdtemp(prefix=f"brunomel-live-{name}-")
        env = {k: v for k, v in os.environ.items() if k not in (
            "TERM", "COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
            "KITTY_WINDOW_ID", "TMUX", "STY", "DBUS_SESSION_BUS_ADDRESS", "WINDOWID")}
        env.update(HOME=work, PS1="live$ ",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        shell = ["bash", "--norc", "--noprofile", "-i"]
        if name == "xterm":
            terminal = Terminal(name, XTERM_BROWN_256)
            xrm = []
            for i, c in enumerate(XTERM_THEME):
                xrm += ["-xrm", f"XTerm*color{i}: {c}"]

            def argv_for(xrm=xrm):
                # Debian's xterm: TERM=xterm, whose entry names 8 colours; no COLORTERM.
                return (["xterm", "-geometry", "80x25+0+0", "-fa", "DejaVu Sans Mono", "-fs", "10",
                         "-bg", hexrgb(XTERM_BG), "-fg", hexrgb(XTERM_FG), "-tn", "xterm",
                         "+sb"] + xrm + ["-e"] + shell)
            program = "xterm"
        elif name == "gnome-terminal":
            # VTE shows 24-bit colour and says so: the VGA's own brown.
            terminal = Terminal(name, VGA["brown"])
            env["GSETTINGS_BACKEND"] = "memory"

            def argv_for():
                return ["dbus-run-session", "--", "gnome-terminal", "--wait",
                        "--geometry=80x25+0+0", "--"] + shell
            program = "gnome-terminal"
        else:
            print(f"{name}: SKIPPED (no such terminal in this tier)")
            skipped += 1
            continue
        checks = []
        try:
            for tool in (program, "Xvfb", "xdotool", "import"):
                if not shutil.which(tool):
                    raise Skip(f"{tool} is not installed")
            session(terminal, argv_for, env, work, brunomel, without_f11, checks)
            for c in checks:
                print(f"{name}: ok: {c}")
            print(f"{name}: PASSED")
            passed += 1
        except Skip as e:
            print(f"{name}: SKIPPED: {e}")
            skipped += 1
        except Failure as e:
            for c in checks:
                print(f"{name}: ok: {c}")
            print(f"{name}: FAILED: {e}")
            failed += 1
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    if failed:
        return 1
    return 0 if passed else SKIPPED_ALL


if __name__ == "__main__":
    sys.exit(main())
