// Makes the README's picture of the browser edition: the page in Debian's headless Chromium, its
// clock standing at 2 September 2002, 10:15, moved on to the first big-number problem and its
// product (revealed by Shift). Needs make web and tests/web's npm packages.
//   node scripts/web_screenshot.mjs [OUT.png]      (default docs/images/web.png)
import {dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {Advance, LaunchBrowser, OpenPage, Press} from '../tests/web/page.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] ?? `${root}/docs/images/web.png`;
const browser = await LaunchBrowser();
const page = await OpenPage(browser, {start: '2002-09-02T10:15:00'});
await page.setViewport({width: 1320, height: 840});
await Advance(page, 31000);
await Press(page, 'Shift');
await page.screenshot({path: out});
await browser.close();
console.log(out);
