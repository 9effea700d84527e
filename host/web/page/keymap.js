// The PC keys of the browser's key-downs: the scan code of each KeyboardEvent.code, the
// character a key types, the pause key and Ctrl+Break, the keys that change only the keyboard's
// state, and whose a key-down is (the program's or the browser's).
import {cp437Of, kTrappedScans} from './facts.js';

const kShift = 1;
const kCtrl = 2;
const kAlt = 4;
const kScanNumLock = 0x45;
const kScanScrollLock = 0x46;

// KeyboardEvent.code of each PC scan code (set 1 make codes); the E0-prefixed keys share the
// make code of the key they double.
export const kScanOfCode = new Map();
[
  'Escape',
  'Digit1',
  'Digit2',
  'Digit3',
  'Digit4',
  'Digit5',
  'Digit6',
  'Digit7',
  'Digit8',
  'Digit9',
  'Digit0',
  'Minus',
  'Equal',
  'Backspace',
  'Tab',
  'KeyQ',
  'KeyW',
  'KeyE',
  'KeyR',
  'KeyT',
  'KeyY',
  'KeyU',
  'KeyI',
  'KeyO',
  'KeyP',
  'BracketLeft',
  'BracketRight',
  'Enter',
  'ControlLeft',
  'KeyA',
  'KeyS',
  'KeyD',
  'KeyF',
  'KeyG',
  'KeyH',
  'KeyJ',
  'KeyK',
  'KeyL',
  'Semicolon',
  'Quote',
  'Backquote',
  'ShiftLeft',
  'Backslash',
  'KeyZ',
  'KeyX',
  'KeyC',
  'KeyV',
  'KeyB',
  'KeyN',
  'KeyM',
  'Comma',
  'Period',
  'Slash',
  'ShiftRight',
  'NumpadMultiply',
  'AltLeft',
  'Space',
  'CapsLock',
  'F1',
  'F2',
  'F3',
  'F4',
  'F5',
  'F6',
  'F7',
  'F8',
  'F9',
  'F10',
  'NumLock',
  'ScrollLock',
  'Numpad7',
  'Numpad8',
  'Numpad9',
  'NumpadSubtract',
  'Numpad4',
  'Numpad5',
  'Numpad6',
  'NumpadAdd',
  'Numpad1',
  'Numpad2',
  'Numpad3',
  'Numpad0',
  'NumpadDecimal',
].forEach((code, i) => kScanOfCode.set(code, i + 1));
Object.entries({
  IntlBackslash: 0x56,
  F11: 0x57,
  F12: 0x58,
  NumpadEnter: 0x1c,
  ControlRight: 0x1d,
  NumpadDivide: 0x35,
  PrintScreen: 0x37,
  AltRight: 0x38,
  Home: 0x47,
  ArrowUp: 0x48,
  PageUp: 0x49,
  ArrowLeft: 0x4b,
  ArrowRight: 0x4d,
  End: 0x4f,
  ArrowDown: 0x50,
  PageDown: 0x51,
  Insert: 0x52,
  Delete: 0x53,
  MetaLeft: 0x5b,
  MetaRight: 0x5c,
  ContextMenu: 0x5d,
  IntlRo: 0x73,
  IntlYen: 0x7d,
}).forEach(([code, scan]) => kScanOfCode.set(code, scan));
const kCharOfKeyName = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};
function CharOf(event) {
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  if (event.altKey && !altGraph) return 0;
  if (event.key in kCharOfKeyName) return kCharOfKeyName[event.key];
  if ([...event.key].length !== 1) return 0;
  if (event.ctrlKey && !altGraph) {
    const upper = event.key.toUpperCase().charCodeAt(0);
    return upper >= 0x40 && upper <= 0x5f ? upper - 0x40 : 0; // Ctrl+C gives 3
  }
  return cp437Of.get(event.key) ?? 0;
}

// The Pause key, and with Ctrl the Break key (the browser reports Ctrl+Pause as "Cancel").
const IsPause = (event) =>
  event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel';
// The pause key and Ctrl+Break, also as the PC has them besides: Ctrl+NumLock, Ctrl+ScrollLock.
export const IsPauseOrBreak = (event) =>
  IsPause(event) || (event.ctrlKey && (event.code === 'NumLock' || event.code === 'ScrollLock'));
// Keys that change the keyboard's state alone: the program sees them, and they put nothing in
// its key buffer; the browser keeps what it does with them too (Alt+Tab, Cmd+Tab).
const kStateKeys = new Set([
  'Shift',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'OS',
  'CapsLock',
  'NumLock',
  'ScrollLock',
]);
export const IsStateKey = (event) => kStateKeys.has(event.key) && !IsPauseOrBreak(event);

export function KeyOf(event) {
  const mods =
    (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) | (event.altKey ? kAlt : 0);
  if (IsPause(event)) {
    // The PC keyboard sends Pause as Ctrl and NumLock, Ctrl+Pause as Ctrl and Break.
    const scan = event.ctrlKey || event.key === 'Cancel' ? kScanScrollLock : kScanNumLock;
    return {scan, ch: 0, mods: mods | kCtrl, repeats: false};
  }
  const scan = kScanOfCode.get(event.code);
  if (scan === undefined) return null;
  return {scan, ch: CharOf(event), mods, repeats: true};
}

// Whose a key-down is. The browser's: F6 and F12 (the address bar, the developer tools) and
// the keys pressed with Ctrl, Alt or Meta that the program does not trap (its shortcuts; AltGr
// typing a character is typing). The program never sees those, so no shortcut ends the pause
// key's hold or a table. Every other key is the program's: the keys it traps with any
// modifiers, the pause key and Ctrl+Break, the keys that type, the state keys alone. Before the
// module has loaded no key is known to be trapped.
export function IsBrowsers(event) {
  if (event.code === 'F6' || event.code === 'F12') return true;
  if (IsStateKey(event) || IsPauseOrBreak(event)) return false;
  if (kTrappedScans.has(kScanOfCode.get(event.code))) return false;
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  return event.metaKey || ((event.ctrlKey || event.altKey) && !altGraph);
}
