// The screen's canvases and its image: the font pixels of the cells (`pixels`, one word each),
// and how they are put enlarged on the canvases (Place, Show).
import {kCellHeight, kHeight, kPalette, kRows, kWidth} from './facts.js';

// The cells are drawn one pixel to a font pixel in `pixels`, and put enlarged on the screen's
// canvases, whose pixels are the device's own, by the page itself: the browser never resamples
// them. A whole number of device pixels to a font pixel copies each; any other enlargement is
// "sharp bilinear": each font pixel taken as a square of the whole number of device pixels at
// or above it, then that image scaled down once smoothly, so font pixels are a whole number of
// device pixels wide but for at most one blended device pixel at each edge.
// The screen's area is a stack of strips, each a canvas of the area's width about a text row
// high, which meet on whole device pixels: the browser hands a canvas that changed whole to its
// compositor, so a clock tick costs one strip's copy, not the window's. Each device pixel is one
// strip's, and computed as if the area were one canvas, so the strips show no seam.
// Desynchronized: each canvas hands its changes to the compositor itself, so a clock tick costs
// no frame of the whole page (style, paint, commit). The pixels shown are the same.
export const screen = document.getElementById('screen');
let strips = []; // {canvas, context, top, bottom}: device rows of the area, top to bottom
export let pixels = null; // set up once the module has told the screen's size
export let colours = null;
// The font pixels' image, black, and the palette as its words.
export function SetUpPixels() {
  pixels = new Uint32Array(kWidth * kHeight);
  // ImageData is RGBA in memory; a little-endian Uint32 sees it as ABGR.
  colours = kPalette.map(
    (rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0,
  );
  pixels.fill(colours[0]);
}
// `a` weighed 256 - w against `b` weighed w, each channel rounded.
function Mix(a, b, w) {
  if (a === b) return a;
  const v = 256 - w;
  return (
    (0xff000000 |
      ((((a & 0xff00ff) * v + (b & 0xff00ff) * w + 0x800080) >>> 8) & 0xff00ff) |
      ((((a & 0xff00) * v + (b & 0xff00) * w + 0x8000) >>> 8) & 0xff00)) >>>
    0
  );
}
// For each of `count` device pixels along one side, the font pixels its sample falls between
// (a and b) and b's weight out of 256, at `scale` device pixels a font pixel.
function Samples(count, scale, fontPixels) {
  const whole = Math.max(1, Math.ceil(scale - 1e-9)); // the sharp image's enlargement
  const a = new Int32Array(count);
  const b = new Int32Array(count);
  const w = new Int32Array(count);
  for (let d = 0; d < count; ++d) {
    const at = ((d + 0.5) * whole) / scale - 0.5; // the sample, in the sharp image's pixels
    const i = Math.floor(at + 1e-6);
    const weight = Math.round(Math.max(0, at - i) * 256);
    a[d] = Math.min(fontPixels - 1, Math.floor((weight === 256 ? i + 1 : i) / whole));
    b[d] = Math.min(fontPixels - 1, Math.floor((i + 1) / whole));
    w[d] = a[d] === b[d] ? 0 : weight;
  }
  return {a, b, w};
}
// A layout length is a whole number of 1/64 CSS pixels: the one for `device` device pixels at
// `ratio`, or null when none spans them exactly.
export function CssOf(device, ratio) {
  const css = Math.round((device / ratio) * 64) / 64;
  return Math.abs(css * ratio - device) < 1e-3 ? css : null;
}
// The fewest device pixels a layout length spans exactly (0 when none below 256 does): where two
// strips may meet.
function StripStep(ratio) {
  for (let d = 1; d < 256; ++d) if (CssOf(d, ratio) !== null) return d;
  return 0;
}
// Where strips meet, down an area `height` device pixels high: as near as they may to each text
// row's top edge, and the screen's bottom one.
function Cuts(height, step) {
  const cuts = [0];
  for (let row = 0; step > 0 && row <= kRows; ++row) {
    const edge = view.y + Math.floor(row * kCellHeight * view.scale + 1e-6);
    const cut = Math.round(edge / step) * step;
    if (cut > cuts.at(-1) && cut < height) cuts.push(cut);
  }
  cuts.push(height);
  return cuts;
}
// The strips of an area of `width` x `height` device pixels (`css` its size in CSS pixels) at
// `ratio`, each a canvas across the area placed on its device rows.
function Strips(width, height, css, ratio) {
  const cuts = Cuts(height, StripStep(ratio));
  for (const strip of strips) strip.canvas.remove();
  strips = cuts.slice(1).map((bottom, i) => {
    const top = cuts[i];
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = bottom - top;
    // The last strip ends where the area does, which may be no whole device pixel.
    const cssTop = CssOf(top, ratio);
    const cssBottom = bottom === height ? css.height : CssOf(bottom, ratio);
    canvas.style.top = `${cssTop}px`;
    canvas.style.width = `${css.width}px`;
    canvas.style.height = `${cssBottom - cssTop}px`;
    screen.appendChild(canvas);
    const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
    return {canvas, context, top, bottom};
  });
}
// Where each strip is, for the tests: its device rows.
export const StripRows = () => strips.map(({top, bottom}) => ({top, bottom}));
// What Fit chose: device pixels a font pixel, the drawn size and place on the area in device
// pixels, and the samples of each column and row.
export let view = null;
// Lays the screen out over an area of `area` (device pixels and CSS pixels, each way) at `ratio`,
// drawn at `scale` in `width` x `height` device pixels from (x, y) on it, and shows it there.
// The same layout again changes nothing.
export function Place(area, ratio, scale, width, height, x, y) {
  screen.style.width = `${area.css.width}px`;
  screen.style.height = `${area.css.height}px`;
  const same =
    view !== null &&
    view.ratio === ratio &&
    view.areaWidth === area.width &&
    view.areaHeight === area.height &&
    view.scale === scale &&
    view.x === x &&
    view.y === y &&
    view.width === width &&
    view.height === height;
  if (same) return;
  view = {
    ratio,
    areaWidth: area.width,
    areaHeight: area.height,
    scale,
    width,
    height,
    x,
    y,
    columns: Samples(width, scale, kWidth),
    rows: Samples(height, scale, kHeight),
  };
  Strips(area.width, area.height, area.css, ratio);
  Show(0, 0, kWidth, kHeight);
}
// The image data Show computes a rectangle in, a band of rows at a time: no larger than the
// rectangle, so a clock tick puts a few kilobytes, not a band of the screen's width. The few
// sizes a screen's changes come in are kept, so a ticking clock allocates nothing.
const bands = new Map();
function Band(width, rows) {
  const size = width * 0x10000 + rows;
  let band = bands.get(size);
  if (band === undefined) {
    if (bands.size >= 8) bands.clear();
    const image = new ImageData(width, rows);
    band = {image, words: new Uint32Array(image.data.buffer)};
    bands.set(size, band);
  }
  return band;
}
// The strip that holds device row `y` of the area.
function StripAt(y) {
  let i = 0;
  while (strips[i].bottom <= y) ++i;
  return strips[i];
}
// Device pixels `left` to `right` of one row into `words` from `at`: samples of font pixel rows
// `rowA` and `rowB` (offsets in `pixels`), the second weighed `wy`.
function ScaleRow(words, at, left, right, rowA, rowB, wy, columns) {
  for (let dx = left; dx < right; ++dx) {
    const ca = columns.a[dx];
    const cb = columns.b[dx];
    const wx = columns.w[dx];
    let c = wx === 0 ? pixels[rowA + ca] : Mix(pixels[rowA + ca], pixels[rowA + cb], wx);
    if (wy !== 0) {
      c = Mix(c, wx === 0 ? pixels[rowB + ca] : Mix(pixels[rowB + ca], pixels[rowB + cb], wx), wy);
    }
    words[at + dx] = c;
  }
}
// Device rows `top` to `top + count` of columns `left` to `right` into a band's `words`.
function ScaleBand(words, top, count, left, right) {
  const {columns, rows} = view;
  const stride = right - left;
  for (let r = 0; r < count; ++r) {
    const d = top + r;
    const at = r * stride - left;
    const wy = rows.w[d];
    if (r > 0 && wy === 0 && rows.w[d - 1] === 0 && rows.a[d - 1] === rows.a[d]) {
      words.copyWithin(at + left, at - stride + left, at - stride + right); // the same row
      continue;
    }
    ScaleRow(words, at, left, right, rows.a[d] * kWidth, rows.b[d] * kWidth, wy, columns);
  }
}
// The device pixels along one side, `first` to `end`, whose samples reach font pixels `from` to
// `to`: no more, so that a change touches no strip it does not show in.
function Reach(samples, from, to, scale, count) {
  let first = Math.max(0, Math.floor(from * scale) - 1);
  let end = Math.min(count, Math.ceil(to * scale) + 1);
  const Reaches = (d) =>
    (samples.a[d] >= from && samples.a[d] < to) ||
    (samples.w[d] !== 0 && samples.b[d] >= from && samples.b[d] < to);
  while (first < end && !Reaches(first)) ++first;
  while (end > first && !Reaches(end - 1)) --end;
  return [first, end];
}
// Puts the rectangle of font pixels on the screen: the device pixels whose samples reach it,
// computed a band of rows at a time. Each loop is a function of its own with no loop around
// it there: the browser compiles a hot loop alone while it runs, and code compiled for an
// inner loop is thrown away each time that loop ends, which would cost every clock tick more
// than the drawing.
export function Show(x, y, width, height) {
  if (view === null) return;
  const [left, right] = Reach(view.columns, x, x + width, view.scale, view.width);
  const down = Reach(view.rows, y, y + height, view.scale, view.height);
  let top = down[0];
  const bottom = down[1];
  if (left >= right || top >= bottom) return;
  const stride = right - left;
  const {image, words} = Band(stride, Math.min(bottom - top, Math.ceil((1 << 18) / stride)));
  while (top < bottom) {
    const strip = StripAt(view.y + top);
    const count = Math.min(image.height, bottom - top, strip.bottom - view.y - top);
    ScaleBand(words, top, count, left, right);
    strip.context.putImageData(image, view.x + left, view.y + top - strip.top, 0, 0, stride, count);
    top += count;
  }
}
