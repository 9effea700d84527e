// A desktop for a screen reader, all of it private to one test: an X server (Xvfb), a D-Bus
// session, the accessibility (AT-SPI) bus, speech-dispatcher speaking through espeak-ng into a
// null sound device, and Orca, whose debug log says what it speaks. Keys reach the X server as
// a keyboard's would (xdotool), through Orca's own key handling. Every process is owned by a
// guard and ended on every path.
import {spawnSync} from 'node:child_process';
import {
  closeSync,
  cpSync,
  existsSync,
  openSync,
  mkdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {setTimeout as Sleep} from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

import {EndGroup, Own, OwnedTempDir, SpawnOwned} from '../guards.mjs';
import {ClearStaleDisplay, DisplayHeld} from '../x_display.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kTools = ['Xvfb', 'dbus-daemon', 'orca', 'speech-dispatcher', 'espeak-ng', 'xdotool'];
const kBusLauncher = [
  '/usr/libexec/at-spi-bus-launcher',
  '/usr/lib/at-spi2-core/at-spi-bus-launcher',
];
// The X displays this machine lets the tests use.
const kDisplays = (process.env.BRUNOMEL_X_DISPLAYS ?? '130-139').split('-').map(Number);

const Which = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

// Why the desktop cannot start here, or null.
export function Missing() {
  const missing = kTools.filter((tool) => !Which(tool));
  if (!kBusLauncher.some(existsSync)) missing.push('at-spi-bus-launcher');
  const pyatspi = spawnSync('/usr/bin/python3', ['-c', 'import pyatspi']).status === 0;
  if (!pyatspi) missing.push('python3-pyatspi');
  return missing.length === 0 ? null : `not installed: ${missing.join(', ')}`;
}

async function Until(what, test, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await Sleep(50);
  }
}

function FreeDisplay() {
  for (let n = kDisplays[0]; n <= (kDisplays[1] ?? kDisplays[0]); ++n) {
    if (!DisplayHeld(n)) {
      ClearStaleDisplay(n);
      return n;
    }
  }
  throw new Error(`no free X display in :${kDisplays.join('-:')}`);
}

// Orca's debug log as it grows: the utterances spoken, in order, with the log's lines around.
export class OrcaLog {
  constructor(path) {
    this.path = path;
  }
  text() {
    return existsSync(this.path) ? readFileSync(this.path, 'utf8') : '';
  }
  // Everything Orca has sent to speech since `mark` (a length of the log), one string an
  // utterance: its log line, and the indented lines that go on with a text of several lines.
  spoken(mark = 0) {
    const said = [];
    let open = null;
    for (const line of this.text().slice(mark).split('\n')) {
      if (open === null) {
        const start = /^[\d:.]+ - SPEECH OUTPUT: '(.*)$/.exec(line);
        if (!start) continue;
        open = start[1];
      } else if (/^ {10,}/.test(line)) {
        open += `\n${line.trim()}`;
      } else {
        said.push(open); // a line Orca did not close as it always does: kept as it is
        open = null;
        continue;
      }
      const end = /^(.*)' ?(\{.*\})?\s*$/s.exec(open);
      if (end) {
        said.push(end[1]);
        open = null;
      }
    }
    return said;
  }
  mark() {
    return this.text().length;
  }
  // Waits until Orca has said something matching `pattern` since `mark`; returns all it said.
  async said(pattern, mark = 0, ms = 15000) {
    await Until(
      `Orca to say ${pattern}`,
      () => this.spoken(mark).some((u) => pattern.test(u)),
      ms,
    ).catch((error) => {
      error.message += `; it said: ${JSON.stringify(this.spoken(mark))}`;
      throw error;
    });
    return this.spoken(mark);
  }
  // Waits until Orca has been quiet (nothing new in its log) for `ms`.
  async quiet(ms = 1500, most = 20000) {
    let length = this.text().length;
    let since = Date.now();
    const end = Date.now() + most;
    while (Date.now() - since < ms && Date.now() < end) {
      await Sleep(100);
      const now = this.text().length;
      if (now !== length) {
        length = now;
        since = Date.now();
      }
    }
  }
}

// Starts the desktop and Orca; resolves once Orca speaks. The browser is started by the test
// with `env` (DISPLAY, the buses, the private HOME).
export async function StartDesktop() {
  const root = OwnedTempDir('sr-'); // short: sockets are made in it
  const home = join(root, 'home');
  const run = join(root, 'run');
  mkdirSync(run, {mode: 0o700});
  mkdirSync(join(home, '.config'), {recursive: true});
  // Sound to nowhere: the speech is read from Orca's log, never heard.
  writeFileSync(
    join(home, '.asoundrc'),
    'pcm.!default { type null }\nctl.!default { type hw card 0 }\n',
  );
  const speechd = join(home, '.config', 'speech-dispatcher');
  cpSync('/etc/speech-dispatcher', speechd, {recursive: true});
  writeFileSync(
    join(speechd, 'speechd.conf'),
    `${readFileSync(join(speechd, 'speechd.conf'), 'utf8')}\n` +
      'AudioOutputMethod "alsa"\nDefaultModule espeak-ng\n' +
      'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n',
  );
  const display = FreeDisplay();
  const env = {
    ...process.env,
    HOME: home,
    XDG_RUNTIME_DIR: run,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    DISPLAY: `:${display}`,
    NO_AT_BRIDGE: '0',
    GTK_A11Y: 'atspi',
    GNOME_ACCESSIBILITY: '1',
    SPEECHD_ADDRESS: `unix_socket:${join(run, 'speechd.sock')}`,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.AT_SPI_BUS_ADDRESS;
  const logs = join(root, 'logs');
  mkdirSync(logs);
  // Each process's output goes to a log of its own, for the message of a failure.
  const Start = (name, command, args) => {
    const out = openSync(join(logs, `${name}.out`), 'a');
    const child = SpawnOwned(command, args, {env, stdio: ['ignore', out, out]});
    closeSync(out);
    return child;
  };

  Start('Xvfb', 'Xvfb', [`:${display}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp']);
  await Until('the X server', () => existsSync(`/tmp/.X11-unix/X${display}`));
  const bus = join(run, 'bus');
  Start('dbus-daemon', 'dbus-daemon', ['--session', '--nofork', `--address=unix:path=${bus}`]);
  await Until('the D-Bus session', () => existsSync(bus));
  env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${bus}`;
  Start('at-spi-bus-launcher', kBusLauncher.find(existsSync), ['--launch-immediately']);
  await Until('the accessibility bus', () => {
    const got = spawnSync(
      'dbus-send',
      [
        '--session',
        '--print-reply',
        '--dest=org.a11y.Bus',
        '/org/a11y/bus',
        'org.a11y.Bus.GetAddress',
      ],
      {env},
    );
    return got.status === 0;
  });
  Start('speech-dispatcher', 'speech-dispatcher', [
    '--run-single',
    '--timeout',
    '0',
    '--communication-method',
    'unix_socket',
    '--socket-path',
    join(run, 'speechd.sock'),
    '--config-dir',
    speechd,
    '--log-dir',
    logs,
  ]);
  await Until('speech-dispatcher', () => existsSync(join(run, 'speechd.sock')));
  const log = new OrcaLog(join(logs, 'orca.log'));
  const prefs = join(home, '.local', 'share', 'orca');
  mkdirSync(prefs, {recursive: true});
  Start('orca', '/usr/bin/python3', [
    join(here, 'orca_line_buffered.py'),
    log.path,
    '--user-prefs',
    prefs,
    '--disable',
    'braille',
  ]);
  await log.said(/Screen reader on/i, 0, 30000);
  const Key = async (...keys) => {
    const got = spawnSync('xdotool', ['key', '--delay', '80', ...keys], {env});
    if (got.status !== 0) throw new Error(`xdotool key ${keys}: ${got.stderr}`);
    await Sleep(200);
  };
  const Type = async (text) => {
    const got = spawnSync('xdotool', ['type', '--delay', '20', text], {env});
    if (got.status !== 0) throw new Error(`xdotool type: ${got.stderr}`);
    await Sleep(200);
  };
  // What the accessibility bus says of the focused object in the application named `app`.
  const Focused = (app) => {
    const got = spawnSync('/usr/bin/python3', [join(here, 'focused.py'), app], {env});
    if (got.status !== 0) throw new Error(`focused.py: ${got.stderr}`);
    return JSON.parse(got.stdout);
  };
  return {env, home, root, log, Key, Type, Focused, display};
}

// The two browsers, as a user starts them on the desktop (not headless), each with a profile of
// its own in the desktop's folder.
export const kBrowsers = [
  {
    name: 'Chromium',
    app: 'chromium',
    executable: process.env.CHROMIUM ?? '/usr/bin/chromium',
    options: (profile) => ({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      userDataDir: profile,
      ignoreDefaultArgs: ['--enable-automation'],
      args: [
        ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
        '--no-first-run',
        '--window-position=0,0',
        '--window-size=1280,1000',
        '--mute-audio',
      ],
    }),
  },
  {
    name: 'Firefox',
    app: 'firefox',
    executable: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
    options: (profile) => ({
      browser: 'firefox',
      executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
      userDataDir: profile,
      extraPrefsFirefox: {'accessibility.force_disabled': 0},
    }),
  },
];

// Starts `kind` (one of kBrowsers) on the desktop, owned: closed, then its process group ended.
export async function LaunchOnDesktop(kind, desktop) {
  const profile = join(desktop.root, 'profile');
  const temp = join(desktop.root, 't');
  mkdirSync(temp, {recursive: true});
  const browser = await puppeteer.launch({
    ...kind.options(profile),
    headless: false,
    env: {...desktop.env, TMPDIR: temp},
  });
  const pgid = browser.process()?.pid;
  Own(
    `${kind.name} (process group ${pgid})`,
    async () => {
      await Promise.race([browser.close().catch(() => {}), Sleep(5000)]);
      if (pgid) await EndGroup(pgid);
    },
    () => {
      try {
        if (pgid) process.kill(-pgid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    },
  );
  return browser;
}
