// The keyboard's holder, an application to screen readers (which then hand every key on):
// focused from the start and by any press on the page. The browser's own focusing on a mouse
// press (which would put the focus on the page's body, away from the holder) is kept from it.
// While the keys go elsewhere a sign says so. It is no text field: a focused one blinks its
// caret, a repaint twice a second, and opens a phone's keyboard.
//
// A screen reader may come back to it in its browse mode, where letters move its reading
// cursor instead of reaching the program; so when the focus comes back after Escape and Tab
// left the page, a short announcement says the key that hands keys on again.
import {news} from './text.js';

const kBack =
  "Back in Vek Calvorintex. If a letter does nothing, press your screen reader's focus mode " +
  'key: Orca+A, or Insert+Space in NVDA.';
let left = false; // the focus went away by Escape and Tab
export function LeftByKeyboard() {
  left = true;
}
const keyboard = document.getElementById('keyboard');
const unfocused = document.getElementById('unfocused');
export function FocusKeyboard() {
  if (document.hasFocus() && document.activeElement === keyboard) return;
  window.focus();
  keyboard.focus({preventScroll: true});
}
function ShowFocus() {
  unfocused.hidden = document.hasFocus() && document.activeElement === keyboard;
}
keyboard.addEventListener('focus', () => {
  ShowFocus();
  if (!left) return;
  left = false;
  news.textContent = kBack;
});
keyboard.addEventListener('blur', ShowFocus);
addEventListener('focus', ShowFocus);
addEventListener('blur', ShowFocus);
// What a press lands on: the screen, which covers the window, and what shows over it. They, not
// the window, listen for presses: a browser tells screen readers that an element inside one
// that listens (the window too) is "clickable", which the holder is not.
const kSurfaces = ['screen', 'ended', 'turn']
  .map((id) => document.getElementById(id))
  .filter((element) => element !== null);
export function OnPress(type, listener) {
  for (const surface of kSurfaces) surface.addEventListener(type, listener);
}
OnPress('pointerdown', FocusKeyboard);
OnPress('mousedown', (event) => {
  event.preventDefault();
  FocusKeyboard();
});
FocusKeyboard();
ShowFocus();

// The program's name and the help, said once a moment after the page has loaded: a screen
// reader says little of the focused holder on arrival but that it is in focus mode, and drops
// what a live region said while the page was still loading. The moment is real time, not the
// program's clock: it is the page's, and the program never waits on it.
const kGreetingDelayMs = 1000;
function Greet() {
  const help = document.getElementById('help').textContent.replace(/\s+/g, ' ').trim();
  document.getElementById('greeting').textContent = `${document.title}. ${help}`;
}
if (document.readyState === 'complete') {
  setTimeout(Greet, kGreetingDelayMs);
} else {
  addEventListener('load', () => setTimeout(Greet, kGreetingDelayMs), {once: true});
}
