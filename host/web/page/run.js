// Runs of the program: one at a time, started when the module has loaded and again by a key or a
// tap after one has ended, whose final screen stays with an invitation to start again; and the
// key-downs handed to the program (Deliver), which end its wait.
import {Fit, ended} from './fit.js';
import {StopTypematic} from './keyboard.js';
import {KeyOf} from './keymap.js';
import {module} from './load.js';
import {stats} from './stats.js';
import {StartRun, Wake} from './wait.js';
import {KeepScreenOn, LetScreenDim} from './wakelock.js';

export let running = false;
export const early = []; // the program's key-downs made while the page loaded, for its first run

export function Deliver(key) {
  ++stats.keyDowns;
  module._brunomel_key_down(key.scan, key.ch, key.mods);
  Wake();
}

// A run after one has ended. The page asks first, with a cancellable "brunomel-restart" event:
// the hosted site's script takes a new build of the site in its place (by reloading the page).
export function RunAgain() {
  if (dispatchEvent(new Event('brunomel-restart', {cancelable: true}))) Run();
}

export async function Run() {
  running = true;
  ended.hidden = true;
  Fit();
  KeepScreenOn();
  const run = StartRun();
  // The program is at its first wait: the keys pressed while the page loaded are its now.
  for (const event of early.splice(0)) Deliver(KeyOf(event));
  const status = await run;
  running = false;
  StopTypematic();
  LetScreenDim();
  stats.endings.push(status);
  ended.hidden = false;
  Fit(); // the invitation shows, and its live region says it
}
