// The text copy: a list of the rows that show something, read by screen readers, each as it
// reads (SpokenText). Each row's text is its accessible name, which costs the page no layout
// when it changes. What a new screen shows is also announced: every row it changes, except a
// ticking clock (a change of a clock's few cells in a row that changed a moment ago), rows
// that only moved (a scroll) and rows left blank.
import {clock} from './clock.js';
import {shown} from './draw.js';
import {CharAt, kColumns, kRows, unicodeUnits} from './facts.js';

// A present that changes a clock's worth of cells or fewer, in a row that changed less than
// this ago, is the clock ticking, not news.
const kNewsQuietMs = 2000;
const kClockCells = 12;
// Where the browser lets an element name itself through its ElementInternals, each row does:
// a name set there is no attribute of the document, so a clock tick changes no attribute, which
// costs the browser several times what the rest of the copy's update does. Elsewhere the name
// is the row's aria-label.
const kNamedByInternals =
  typeof ElementInternals !== 'undefined' &&
  'ariaLabel' in ElementInternals.prototype &&
  typeof HTMLElement.prototype.attachInternals === 'function' &&
  typeof customElements !== 'undefined';
if (kNamedByInternals && customElements.get('brunomel-row') === undefined) {
  customElements.define(
    'brunomel-row',
    class extends HTMLElement {
      constructor() {
        super();
        this.internals = this.attachInternals();
      }
    },
  );
}
const textRows = [];
const spoken = []; // each row's text in the copy
const screenText = document.getElementById('screen-text');
export const news = document.getElementById('screen-news');
let rowChangedAt = [];
export function SetUpText() {
  for (let row = 0; row < kRows; ++row) {
    const item = screenText.appendChild(
      document.createElement(kNamedByInternals ? 'brunomel-row' : 'div'),
    );
    item.setAttribute('role', 'listitem');
    if (!kNamedByInternals) item.setAttribute('aria-label', '');
    item.hidden = true;
    textRows.push(item);
    spoken.push('');
  }
  rowChangedAt = new Array(kRows).fill(-Infinity);
  rowUnits = new Uint16Array(kColumns);
}
function NameRow(row, text) {
  const item = textRows[row];
  if (kNamedByInternals) {
    item.internals.ariaLabel = text;
  } else {
    item.setAttribute('aria-label', text);
  }
}

// Box and block characters, and runs of three or more dashes, equals signs or underscores:
// the lines drawn on the screen, which the copy leaves out. The things a row shows apart (by
// lines or wide gaps) read apart: "│  F1 │  1 to 5  │" reads "F1, 1 to 5"; a lone sign stays
// with what follows it ("x       87" reads "x 87").
const kDrawnLine = /[\u2500-\u259F]|([-=_])\1{2,}/g;
const kWideGap = / {3,}/;
const kGap = / {2,}/g;
export function SpokenText(text) {
  const pieces = text.replace(kDrawnLine, '   ').split(kWideGap);
  let result = '';
  let lone = false; // the part before was a single character
  for (let i = 0; i < pieces.length; ++i) {
    const part = pieces[i].trim().replace(kGap, ' ');
    if (part === '') continue;
    if (result !== '') result += lone ? ' ' : ', ';
    result += part;
    lone = part.length === 1;
  }
  return result;
}

// A row's characters as text, trailing spaces left off. Code page 437 shows only characters
// of one UTF-16 unit each, so a row is 80 units made into a string at once.
let rowUnits = null;
export function RowText(row) {
  for (let column = 0; column < kColumns; ++column) {
    rowUnits[column] = unicodeUnits[CharAt(shown, row * kColumns + column)];
  }
  return String.fromCharCode.apply(null, rowUnits).trimEnd();
}

// Rows `top` to `bottom` hold the changes of a present, those flagged in `changedRows`;
// `changedCells` is how many cells changed in all.
export function UpdateText(top, bottom, changedRows, changedCells) {
  const now = clock.now();
  const before = spoken.slice();
  let told = '';
  let copyChanged = false;
  for (let row = top; row <= bottom; ++row) {
    if (!changedRows[row]) continue;
    const text = SpokenText(RowText(row));
    const ticking = changedCells <= kClockCells && now - rowChangedAt[row] < kNewsQuietMs;
    rowChangedAt[row] = now;
    if (text === spoken[row]) continue;
    // News is a text the copy did not hold before this present: not one that only moved.
    const news = !ticking && text !== '' && !before.includes(text);
    const shownBefore = spoken[row] !== '';
    spoken[row] = text;
    NameRow(row, text);
    if (shownBefore !== (text !== '')) {
      textRows[row].hidden = text === '';
      copyChanged = true;
    }
    if (news) told += (told === '' ? '' : '\n') + text;
  }
  if (copyChanged) screenText.hidden = spoken.every((text) => text === '');
  if (told !== '') news.textContent = told;
}
