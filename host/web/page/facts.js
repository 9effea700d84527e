// What the compiled module tells the page, set once when it has loaded and fixed from then on:
// its facts (brunomel_facts: the screen's size, the layout of the cells it hands over, the
// glyphs' size, the sixteen colours, the scan codes the program traps), where a cell's character
// and attribute are in those bytes, and its font and characters.
export let kColumns = 0;
export let kRows = 0;
export let kCellBytes = 0;
export let kRowBytes = 0;
export let kScreenBytes = 0;
export let kCharOffset = 0;
export let kAttrOffset = 0;
export let kCellWidth = 0;
export let kCellHeight = 0;
export let kWidth = 0;
export let kHeight = 0;
export let kPalette = [];
export let kTrappedScans = new Set();
export function TakeFacts(facts) {
  ({
    rows: kRows,
    columns: kColumns,
    cellBytes: kCellBytes,
    rowBytes: kRowBytes,
    screenBytes: kScreenBytes,
    charOffset: kCharOffset,
    attrOffset: kAttrOffset,
    glyphWidth: kCellWidth,
    glyphHeight: kCellHeight,
  } = facts);
  kWidth = kColumns * kCellWidth;
  kHeight = kRows * kCellHeight;
  kPalette = facts.palette;
  kTrappedScans = new Set(facts.trappedScans);
}
// Where cell `index` (row after row) starts in the bytes.
export const OffsetOf = (index) =>
  Math.floor(index / kColumns) * kRowBytes + (index % kColumns) * kCellBytes;
export const CharAt = (cells, index) => cells[OffsetOf(index) + kCharOffset];
export const AttrAt = (cells, index) => cells[OffsetOf(index) + kAttrOffset];
export let font = null; // 256 glyphs of 16 rows, bit 7 leftmost
export let unicodeUnits = null; // the character (its one UTF-16 unit) each code page 437 code shows
export let cp437Of = null; // and back
export function TakeFont(module) {
  const at = module._brunomel_font();
  font = module.HEAPU8.slice(at, at + 256 * kCellHeight);
  unicodeUnits = new Uint16Array(256);
  cp437Of = new Map();
  for (let code = 0; code < 256; ++code) {
    const c = String.fromCodePoint(module._brunomel_cp437_unicode(code));
    unicodeUnits[code] = c.charCodeAt(0);
    if (code >= 32 && !cp437Of.has(c)) cp437Of.set(c, code);
  }
}
