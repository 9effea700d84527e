// The screen's canvases and its image: the font pixels of the cells (`pixels`, one word each),
// and how they are put enlarged on the canvases (Place, Show).
import {kCellHeight, kHeight, kPalette, kWidth} from './facts.js';

// The cells are drawn one pixel to a font pixel in `pixels`, and put enlarged on the screen's
// canvases, whose pixels are the device's own, by the page itself: the browser never resamples
// them. A whole number of device pixels to a font pixel copies each; any other enlargement is
// "sharp bilinear": each font pixel taken as a square of the whole number of device pixels at
// or above it, then that image scaled down once smoothly, so font pixels are a whole number of
// device pixels wide but for at most one blended device pixel at each edge.
// The screen's area is two canvases of its width, one over the other: the whole area, and a
// band a few text rows high over the rows that change on their own (a ticking clock). The browser
// hands a canvas that changed whole to its compositor, so a tick costs the band's copy, not the
// window's, and the compositor has two canvases to put together, not one a row. A change
// elsewhere is drawn on the whole canvas, and when it is small the band moves over it. Every
// device pixel is computed as if the area were one canvas, and the band starts and ends on
// device rows (where a layout length can), so it shows no seam.
// Desynchronized: each canvas hands its changes to the compositor itself, so a clock tick costs
// no frame of the whole page (style, paint, commit). The pixels shown are the same.
export const screen = document.getElementById('screen');
// {canvas, context, top}, and the band's bottom: their device rows of the area. The band is null
// while it is not shown; under it the whole canvas may be out of date, and is brought up to date
// when it moves.
let whole = null;
let band = null;
let bandCanvas = null;
let step = 0; // the band starts and ends on multiples of this many device rows (0: it cannot)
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
// The fewest device pixels a layout length spans exactly (0 when none below 256 does): the band
// starts and ends on their multiples.
function BandStep(ratio) {
  for (let d = 1; d < 256; ++d) if (CssOf(d, ratio) !== null) return d;
  return 0;
}
// A canvas of the area's width over its device rows `top` to `bottom`; the area's last row may
// end on no whole device pixel.
function Lay(canvas, top, bottom) {
  const {css, ratio} = view;
  if (canvas.width !== view.areaWidth) canvas.width = view.areaWidth;
  canvas.height = bottom - top; // and black, as a canvas without alpha starts
  const cssTop = CssOf(top, ratio) ?? 0;
  const cssBottom = bottom === view.areaHeight ? css.height : CssOf(bottom, ratio);
  canvas.style.top = `${cssTop}px`;
  canvas.style.width = `${css.width}px`;
  canvas.style.height = `${cssBottom - cssTop}px`;
}
function NewCanvas() {
  const canvas = document.createElement('canvas');
  screen.appendChild(canvas);
  return {canvas, context: canvas.getContext('2d', {alpha: false, desynchronized: true})};
}
// Where each of the screen's canvases is, for the tests: its device rows, and whether it shows.
export const ScreenCanvases = () => [
  {top: 0, bottom: view.areaHeight, shown: true},
  band === null
    ? {top: 0, bottom: 0, shown: false}
    : {top: band.top, bottom: band.bottom, shown: true},
];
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
    css: area.css,
    scale,
    width,
    height,
    x,
    y,
    columns: Samples(width, scale, kWidth),
    rows: Samples(height, scale, kHeight),
  };
  if (whole === null) {
    whole = {...NewCanvas(), top: 0};
    bandCanvas = NewCanvas(); // after the whole canvas: over it
  }
  step = BandStep(ratio);
  Lay(whole.canvas, 0, area.height);
  HideBand();
  Show(0, 0, kWidth, kHeight);
}
// The image data Put computes a rectangle in, some rows at a time: no larger than the
// rectangle, so a clock tick puts a few kilobytes, not rows of the screen's width. The few
// sizes a screen's changes come in are kept, so a ticking clock allocates nothing.
const images = new Map();
function ImageOf(width, rows) {
  const size = width * 0x10000 + rows;
  let image = images.get(size);
  if (image === undefined) {
    if (images.size >= 8) images.clear();
    const data = new ImageData(width, rows);
    image = {image: data, words: new Uint32Array(data.data.buffer)};
    images.set(size, image);
  }
  return image;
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
// `to`: no more, so that a change touches no canvas it does not show in.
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
// Device rows `top` to `bottom` and columns `left` to `right` of the drawn screen onto `layer`'s
// canvas, computed a band of rows at a time (no more than a quarter million pixels at once).
function Put(layer, top, bottom, left, right) {
  const stride = right - left;
  const {image, words} = ImageOf(stride, Math.min(bottom - top, Math.ceil((1 << 18) / stride)));
  while (top < bottom) {
    const count = Math.min(image.height, bottom - top);
    ScaleBand(words, top, count, left, right);
    layer.context.putImageData(image, view.x + left, view.y + top - layer.top, 0, 0, stride, count);
    top += count;
  }
}
// The band's device rows of the drawn screen, clipped to it.
const BandRows = () => [
  Math.max(0, band.top - view.y),
  Math.min(view.height, band.bottom - view.y),
];
function HideBand() {
  band = null;
  bandCanvas.canvas.style.display = 'none';
}
// The band is at most this many text rows high, and a change that is the band's to show (the
// clock's row, a line of a problem) fits it; a larger one (a new screen) stays on the whole canvas.
const kBandRows = 2;
// Moves the band over the area's device rows `first` to `end`, drawn on the whole canvas just
// now, if they are few enough; the whole canvas under the band's old place is brought up to date.
function MoveBand(first, end) {
  if (step === 0) return;
  const top = Math.floor(first / step) * step;
  let bottom = Math.ceil(end / step) * step;
  if (bottom > view.areaHeight) bottom = view.areaHeight;
  if (bottom - top > kBandRows * kCellHeight * view.scale + 2 * step) return;
  if (band !== null) {
    const [from, to] = BandRows();
    if (from < to) Put(whole, from, to, 0, view.width);
  }
  band = {...bandCanvas, top, bottom};
  Lay(band.canvas, top, bottom);
  band.canvas.style.display = '';
  const [from, to] = BandRows();
  if (from < to) Put(band, from, to, 0, view.width);
}
// Puts the rectangle of font pixels on the screen: the device pixels whose samples reach it.
// Each loop is a function of its own with no loop around it there: the browser compiles a hot
// loop alone while it runs, and code compiled for an inner loop is thrown away each time that
// loop ends, which would cost every clock tick more than the drawing.
export function Show(x, y, width, height) {
  if (view === null) return;
  const [left, right] = Reach(view.columns, x, x + width, view.scale, view.width);
  const [top, bottom] = Reach(view.rows, y, y + height, view.scale, view.height);
  if (left >= right || top >= bottom) return;
  const first = view.y + top;
  const end = view.y + bottom;
  if (band !== null && first >= band.top && end <= band.bottom) {
    Put(band, top, bottom, left, right);
    return;
  }
  Put(whole, top, bottom, left, right);
  if (band !== null && first < band.bottom && end > band.top) {
    const [from, to] = BandRows();
    Put(band, Math.max(top, from), Math.min(bottom, to), left, right);
  }
  MoveBand(first, end);
}
