// The page tests' expectation of the screens: the places, waits and VGA palette every harness
// shares (tests/support/screen_facts.json, which the C++ tests read too), and the one clock
// reader of the page tests.
import {readFileSync} from 'node:fs';

const facts = JSON.parse(readFileSync(new URL('../support/screen_facts.json', import.meta.url)));

// Rows and columns from 1: kPlaces.ClockRow, kPlaces.ClockColumn, kPlaces.TitleColumn, ...
export const kPlaces = facts.places;
// The screens' waits in seconds: kSeconds.MenuIdle, kSeconds.Credits, ...
export const kSeconds = facts.seconds;
// 0xRRGGBB by PC colour number.
export const kPalette = facts.palette.map((rgb) => Number.parseInt(rgb, 16));

// The clock text as the menu shows it: its row from the clock's column, trailing blanks left
// out (so a stale last letter of a longer text shows).
export const ClockShown = async (page) =>
  (await page.evaluate((r) => window.brunomel.rowText(r), kPlaces.ClockRow)).slice(
    kPlaces.ClockColumn - 1,
  );
