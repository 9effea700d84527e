// The page's DEFLATE decoder, against Node's zlib: every kind of block zlib writes, the page's
// own modules, and damaged streams, which must fail rather than hand back wrong bytes.
import assert from 'node:assert/strict';
import {randomBytes} from 'node:crypto';
import {readFileSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {constants, deflateRawSync} from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const Inflate = new Function(
  `${readFileSync(resolve(here, '../../host/web/inflate.js'), 'utf8')}\nreturn Inflate;`,
)();
const build = resolve(here, '../../build');

test('inflate gives back what zlib deflated, in stored, fixed and dynamic blocks', () => {
  const texts = [
    Buffer.alloc(0),
    Buffer.from('x'),
    randomBytes(70_000), // stored blocks, more than one
    Buffer.from('1 x 1 = 1   '.repeat(9000)), // long matches and far distances
    readFileSync(`${build}/web-cmake/host/web/brunomel.wasm`),
    readFileSync(`${build}/web-native/host/web/brunomel.wasm`),
  ];
  const ways = [
    {level: 0},
    {level: 1},
    {level: 9},
    {level: 9, strategy: constants.Z_FIXED},
    {level: 9, strategy: constants.Z_HUFFMAN_ONLY},
    {level: 9, strategy: constants.Z_RLE},
  ];
  for (const text of texts) {
    for (const way of ways) {
      const out = Inflate(new Uint8Array(deflateRawSync(text, way)), text.length);
      assert.ok(Buffer.from(out).equals(text), `${text.length} bytes, ${JSON.stringify(way)}`);
    }
  }
});

test('a damaged or cut stream, or one of another size, is an error', () => {
  const text = Buffer.from('the tables from 1 to 10, '.repeat(200));
  const deflated = new Uint8Array(deflateRawSync(text, {level: 9}));
  assert.throws(() => Inflate(deflated.subarray(0, deflated.length >> 1), text.length), /inflate/);
  assert.throws(() => Inflate(deflated, text.length - 1), /more bytes than expected/);
  assert.throws(() => Inflate(deflated, text.length + 1), /fewer bytes than expected/);
  assert.throws(() => Inflate(new Uint8Array([0b111]), 0), /reserved type/);
  // A stored block whose length and its complement disagree.
  assert.throws(() => Inflate(new Uint8Array([1, 5, 0, 0, 0]), 5), /length is damaged/);
  // A match reaching back before the first byte (fixed block: length 3, distance 1, at the start).
  assert.throws(() => Inflate(new Uint8Array([0b00000011, 0b00000010, 0]), 3), /before the start/);
});
