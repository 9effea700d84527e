// Which X displays are held by a running server. An X server that was killed outright leaves its
// lock file and socket behind; the number is free again (a new server takes over a lock whose
// process has gone), so a leftover from an earlier run must not use up a tier's displays.
import {existsSync, readFileSync, rmSync} from 'node:fs';

// Whether a live process holds display n's lock.
export function DisplayHeld(n) {
  let pid;
  try {
    pid = Number.parseInt(readFileSync(`/tmp/.X${n}-lock`, 'utf8').trim(), 10);
  } catch {
    return existsSync(`/tmp/.X11-unix/X${n}`); // no lock: held only if a server listens there
  }
  if (!(pid > 0)) return true; // being written by a server starting now
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Removes what a dead server left on display n, so that waiting for the socket to appear waits
// for the new server's own. Call only for a display that DisplayHeld says is free.
export function ClearStaleDisplay(n) {
  rmSync(`/tmp/.X${n}-lock`, {force: true});
  rmSync(`/tmp/.X11-unix/X${n}`, {force: true});
}
