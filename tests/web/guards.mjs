// Everything a test file starts outside itself (a browser, a server, a screen reader, a folder) is
// owned here, and ended whatever the tests' ending: by an `after` hook of the file (registered
// when this module is first imported, so it runs after the file's own hooks), and for processes
// also by a SIGKILL of their process group when Node exits (a test that calls process.exit, an
// uncaught error). What is started inherits the environment, so a test run's marker
// (BRUNOMEL_TEST_RUN) and TMPDIR reach it and the run's final check can find what escaped.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after} from 'node:test';

const owned = []; // {name, release, atExit}, in the order they were taken

// Releases everything still owned, last first; a release that fails is reported, not thrown, so
// the others still run.
export async function ReleaseAll() {
  while (owned.length > 0) {
    const {name, release} = owned.pop();
    try {
      await release();
    } catch (error) {
      console.error(`guards: releasing ${name} failed: ${error?.message ?? error}`);
    }
  }
}

// Only a test file gets the hook: registering one from a plain script (the bench imports the
// same launchers) would start the test runner there and print an empty report.
const kUnderTestRunner =
  process.env.NODE_TEST_CONTEXT !== undefined || /\.test\.mjs$/.test(process.argv[1] ?? '');
if (kUnderTestRunner) after(ReleaseAll);

process.on('exit', () => {
  for (const {atExit} of owned.reverse()) {
    try {
      atExit?.();
    } catch {
      // Exiting: nothing more can be done.
    }
  }
});

// Owns something: `release` (may be async) ends it; `atExit` (synchronous) is the last resort
// when Node exits with it still owned. Returns a function that releases it now.
export function Own(name, release, atExit) {
  const entry = {name, release, atExit};
  owned.push(entry);
  return async () => {
    const at = owned.indexOf(entry);
    if (at < 0) return;
    owned.splice(at, 1);
    await release();
  };
}

// Whether a process group has a process left.
function GroupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

function KillGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // Already gone.
  }
}

// Ends a process group: SIGTERM, up to `graceMs` for it to go, then SIGKILL.
export async function EndGroup(pgid, graceMs = 2000) {
  if (!GroupAlive(pgid)) return;
  KillGroup(pgid, 'SIGTERM');
  for (let waited = 0; waited < graceMs && GroupAlive(pgid); waited += 20) {
    await new Promise((done) => setTimeout(done, 20));
  }
  KillGroup(pgid, 'SIGKILL');
  for (let waited = 0; waited < 2000 && GroupAlive(pgid); waited += 20) {
    await new Promise((done) => setTimeout(done, 20));
  }
}

// Owns a process group that is already running (one a library started detached).
export function OwnGroup(name, pgid) {
  return Own(
    name,
    () => EndGroup(pgid),
    () => KillGroup(pgid, 'SIGKILL'),
  );
}

// Starts a program in a process group of its own, owned: its group ended as EndGroup does.
// Returns the ChildProcess (`release` on it ends it early).
export function SpawnOwned(command, args = [], options = {}) {
  const child = spawn(command, args, {stdio: 'ignore', ...options, detached: true});
  child.unref();
  const pgid = child.pid;
  if (pgid === undefined) throw new Error(`cannot start ${command}`);
  child.release = OwnGroup(`${command} (process group ${pgid})`, pgid);
  return child;
}

// A new folder under TMPDIR, owned: removed with everything in it.
export function OwnedTempDir(prefix = 'brunomel-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  // A process that has just ended may still have files being closed in it: retried a while.
  const remove = () => rmSync(dir, {recursive: true, force: true, maxRetries: 40, retryDelay: 50});
  Own(`folder ${dir}`, remove, remove);
  return dir;
}
