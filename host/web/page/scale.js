// The screen's canvas and its image: the font pixels of the cells (`pixels`, one word each) and
// how they are put enlarged on the canvas (SetView, Show).
import {kHeight, kPalette, kWidth} from './facts.js';

export const canvas = document.getElementById('screen');
// The cells are drawn one pixel to a font pixel in `pixels`, and put enlarged on the screen's
// canvas, whose pixels are the device's own, by the page itself: the browser never resamples
// them. A whole number of device pixels to a font pixel copies each; any other enlargement is
// "sharp bilinear": each font pixel taken as a square of the whole number of device pixels at
// or above it, then that image scaled down once smoothly, so font pixels are a whole number of
// device pixels wide but for at most one blended device pixel at each edge.
// Desynchronized: the canvas hands its changes to the compositor itself, so a clock tick costs
// no frame of the whole page (style, paint, commit). The pixels shown are the same.
const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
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
// What Fit chose: device pixels a font pixel, the drawn size and place on the canvas in device
// pixels, and the samples of each column and row.
export let view = null;
export function SetView(scale, width, height, x, y) {
  view = {
    scale,
    width,
    height,
    x,
    y,
    columns: Samples(width, scale, kWidth),
    rows: Samples(height, scale, kHeight),
  };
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
    const image = context.createImageData(width, rows);
    band = {image, words: new Uint32Array(image.data.buffer)};
    bands.set(size, band);
  }
  return band;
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
// Puts the rectangle of font pixels on the screen: the device pixels whose samples reach it,
// computed a band of rows at a time. Each loop is a function of its own with no loop around
// it there: the browser compiles a hot loop alone while it runs, and code compiled for an
// inner loop is thrown away each time that loop ends, which would cost every clock tick more
// than the drawing.
export function Show(x, y, width, height) {
  if (view === null) return;
  const left = Math.max(0, Math.floor(x * view.scale) - 1);
  const right = Math.min(view.width, Math.ceil((x + width) * view.scale) + 1);
  let top = Math.max(0, Math.floor(y * view.scale) - 1);
  const bottom = Math.min(view.height, Math.ceil((y + height) * view.scale) + 1);
  const stride = right - left;
  const {image, words} = Band(stride, Math.min(bottom - top, Math.ceil((1 << 18) / stride)));
  while (top < bottom) {
    const count = Math.min(image.height, bottom - top);
    ScaleBand(words, top, count, left, right);
    context.putImageData(image, view.x + left, view.y + top, 0, 0, stride, count);
    top += count;
  }
}
