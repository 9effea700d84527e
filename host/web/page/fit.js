// Fit: the screen's area sized to the window on whole device pixels, and the screen's scale and place
// on it, chosen again when the window's size or its device pixel ratio changes.
import {kHeight, kWidth} from './facts.js';
import {CssOf, Place} from './scale.js';

// The canvases must start and end on whole device pixels, or the browser resamples them: some
// font pixels a device pixel wider or taller than others. Layout lengths go in steps of 1/64 CSS
// pixel, so at a ratio such as 1.5 or 3 not every whole number of device pixels is one (CssOf).
// The most whole device pixels up to `device` that a layout length can span.
function SpanBelow(device, ratio) {
  const most = Math.max(0, Math.floor(device));
  for (let d = most; d >= 0 && d > most - 64; --d) {
    const css = CssOf(d, ratio);
    if (css !== null) return {device: d, css};
  }
  return {device: most, css: most / ratio};
}

// The screen's area covers the window (the layout viewport, which it never widens: it is fixed, and
// has no size until now) from its top left corner, as far as a layout length can reach on
// whole device pixels. The screen is drawn on it centred, as large as it fits: a whole number
// of device pixels to a font pixel when that comes within kWholeScaleSlack of the fit, else the
// fit itself. After the end the invitation below the screen must fit in the window too.
export const ended = document.getElementById('ended');
const turn = document.getElementById('turn'); // the hint to hold the phone sideways
const kWholeScaleSlack = 0.04;
export function Fit() {
  const ratio = window.devicePixelRatio || 1;
  const windowBox = document.documentElement.getBoundingClientRect();
  const width = SpanBelow(windowBox.width * ratio + 0.01, ratio);
  const height = SpanBelow(windowBox.height * ratio + 0.01, ratio);
  const below = ended.hidden ? 0 : Math.ceil(ended.getBoundingClientRect().height * ratio);
  const fit = Math.min(width.device / kWidth, (height.device - below) / kHeight);
  if (!(fit > 0)) return;
  const whole = Math.floor(fit);
  const fitted = whole >= 1 && whole >= fit * (1 - kWholeScaleSlack) ? whole : fit;
  const drawnWidth = Math.min(width.device, Math.floor(kWidth * fitted + 1e-6));
  const drawnHeight = Math.min(height.device - below, Math.floor(kHeight * fitted + 1e-6));
  const x = Math.floor((width.device - drawnWidth) / 2);
  const y = Math.floor((height.device - below - drawnHeight) / 2);
  ended.style.top = `${(y + drawnHeight) / ratio}px`;
  turn.style.top = `${(y + drawnHeight + below) / ratio}px`;
  const area = {
    width: width.device,
    height: height.device,
    css: {width: width.css, height: height.css},
  };
  Place(area, ratio, fitted, drawnWidth, drawnHeight, x, y);
}
// Resizing and rotation fire resize; a new device pixel ratio alone (the window moved to
// another display) only changes what this media query matches.
export function FitOnRatioChange() {
  matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener(
    'change',
    () => {
      Fit();
      FitOnRatioChange();
    },
    {once: true},
  );
}
