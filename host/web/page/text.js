// The text copy: a list of the rows that show something, read by screen readers, each as it
// reads (SpokenText), as plain text: a row is an element holding one text node, whose data is
// all a clock tick changes. What a new screen shows is also announced: every row it changes,
// except a ticking clock (a change of a clock's few cells in a row that changed a moment ago),
// rows that only moved (a scroll), rows left blank, and a row that reads as the start of one
// shown before (the date a table or the credits repeat from the menu, its clock gone).
import {clock} from './clock.js';
import {shown} from './draw.js';
import {CharAt, kColumns, kRows, unicodeUnits} from './facts.js';

// A present that changes a clock's worth of cells or fewer, in a row that changed less than
// this ago, is the clock ticking, not news.
const kNewsQuietMs = 2000;
const kClockCells = 12;
const textRows = [];
const spoken = []; // each row's text in the copy
const screenText = document.getElementById('screen-text');
export const news = document.getElementById('screen-news');
let rowChangedAt = [];
export function SetUpText() {
  for (let row = 0; row < kRows; ++row) {
    const item = screenText.appendChild(document.createElement('div'));
    item.setAttribute('role', 'listitem');
    item.hidden = true;
    textRows.push(item.appendChild(document.createTextNode('')));
    spoken.push('');
  }
  rowChangedAt = new Array(kRows).fill(-Infinity);
  rowUnits = new Uint16Array(kColumns);
}

// Box and block characters, and runs of three or more dashes, equals signs or underscores:
// the lines drawn on the screen, which the copy leaves out. The things a row shows apart (by
// lines or wide gaps) read apart: "│  F1 │  1 to 5  │" reads "F1, 1 to 5"; a lone sign stays
// with what follows it ("x       87" reads "x 87"), and so do signs alone ("x  $   5.80"
// reads "x $ 5.80"). The multiplication sign reads "times"
// ("1 x  5=  5" reads "1 times 5= 5"); the screen keeps its "x".
const kDrawnLine = /[\u2500-\u259F]|([-=_])\1{2,}/g;
const kWideGap = / {3,}/;
const kGap = / {2,}/g;
const kSignsAlone = /^[x$](?: [x$])*$/;
const kTimesSign = /(^| )x(?= (?:\$ ?)?\d)/g;
export function SpokenText(text) {
  const pieces = text.replace(kDrawnLine, '   ').split(kWideGap);
  let result = '';
  let lone = false; // the part before was a single character, or signs alone ("x $")
  for (let i = 0; i < pieces.length; ++i) {
    const part = pieces[i].trim().replace(kGap, ' ');
    if (part === '') continue;
    if (result !== '') result += lone ? ' ' : ', ';
    result += part;
    lone = part.length === 1 || kSignsAlone.test(part);
  }
  return result.replace(kTimesSign, '$1times');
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
    const news =
      !ticking && text !== '' && !before.some((old) => old === text || old.startsWith(`${text}, `));
    const shownBefore = spoken[row] !== '';
    spoken[row] = text;
    textRows[row].data = text;
    if (shownBefore !== (text !== '')) {
      textRows[row].parentNode.hidden = text === '';
      copyChanged = true;
    }
    if (news) told += (told === '' ? '' : '\n') + text;
  }
  if (copyChanged) screenText.hidden = spoken.every((text) => text === '');
  if (told !== '') news.textContent = told;
}
