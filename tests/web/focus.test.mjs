// The focus: the page's keyboard holder has it after load and after a click on the screen, also
// when a class page shows the program in a frame from another site; a sign says "Click to type"
// while the keys go elsewhere, and goes when the focus comes back.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {after, before, test} from 'node:test';

import {
  Focus,
  Kept,
  kPagePath,
  kStart,
  LaunchBrowser,
  OpenPage,
  RecordKept,
  RowText,
  Settle,
} from './page.mjs';

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// Whether the sign shows, as a sighted user would see it: laid out inside the window, with its
// words.
const SignShown = (target) =>
  target.evaluate(() => {
    const sign = document.getElementById('unfocused');
    const box = sign.getBoundingClientRect();
    return (
      !sign.hidden &&
      box.width > 0 &&
      box.height > 0 &&
      box.top >= 0 &&
      box.bottom <= innerHeight &&
      sign.textContent.trim()
    );
  });

test("the keys are the screen's after load; focus elsewhere shows the sign, a click ends it", async () => {
  const page = await OpenPage(browser);
  assert.deepEqual(await Focus(page), {active: 'keyboard', page: true, unfocused: false});
  assert.equal(await SignShown(page), false);
  await page.evaluate(() => {
    const other = document.body.appendChild(document.createElement('button'));
    other.id = 'other';
    other.textContent = 'elsewhere';
    other.focus();
  });
  assert.equal((await Focus(page)).active, 'other');
  assert.equal(await SignShown(page), 'Click to type');
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
  await page.mouse.click(box.x, box.y);
  await Settle(page);
  assert.deepEqual(await Focus(page), {active: 'keyboard', page: true, unfocused: false});
  assert.equal(await SignShown(page), false);
  await page.close();
});

test(
  "in a class page's frame from another site, a click on the screen takes the keys there",
  {timeout: 60_000},
  async () => {
    const program = readFileSync(kPagePath);
    let port = 0;
    const classPage = () => `<!DOCTYPE html><html lang="en"><title>Class 3B</title>
         <h1>Class 3B</h1><p><a id="before" href="#before">Homework</a></p>
         <iframe title="Times tables" width="840" height="540"
           src="http://localhost:${port}/brunomel.html?virtual-time=${encodeURIComponent(kStart)}">
         </iframe><p><a id="after" href="#after">Next lesson</a></p>`;
    const server = createServer((request, response) => {
      if (request.url.startsWith('/brunomel.html')) {
        response.writeHead(200, {'Content-Type': 'text/html'}).end(program);
      } else if (request.url === '/class.html') {
        response.writeHead(200, {'Content-Type': 'text/html'}).end(classPage());
      } else {
        response.writeHead(404).end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    port = server.address().port;
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/class.html`);
    const frame = page.frames().find((f) => f.url().includes('/brunomel.html'));
    await frame.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
    await Settle(frame);
    await RecordKept(frame);
    await page.click('h1'); // the class page takes the keys
    assert.equal((await Focus(frame)).page, false);
    assert.equal(await SignShown(frame), 'Click to type');

    const box = await (await page.$('iframe')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await Settle(frame);
    assert.deepEqual(await Focus(frame), {active: 'keyboard', page: true, unfocused: false});
    // The class page's keyboard, which sends each key to the frame that has the focus.
    const Type = async (key) => {
      await page.keyboard.press(key);
      await Settle(frame);
    };
    await Type('F1');
    assert.ok((await RowText(frame, 22)).includes('Touch A Letter To Exit'), "F1's table");
    assert.deepEqual((await Kept(frame)).at(-1), ['F1', true], 'no help page');

    // Escape and then Tab move on to the class page's next link; a click there leaves the sign.
    await Type('Escape');
    await Type('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'after');
    assert.equal(await SignShown(frame), 'Click to type');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await Settle(frame);
    await Type('Escape');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'before');
    await page.close();
    server.close();
  },
);
