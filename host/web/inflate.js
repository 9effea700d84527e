// Raw DEFLATE (RFC 1951) decoding, for the modules the page carries compressed: every browser
// the page runs in can use it, including those without DecompressionStream. Put inside the
// page's script when the page is assembled. Decoding a module's 150 kB takes a few milliseconds.
/* exported Inflate */

// Length and distance codes: the least value of each, and how many extra bits follow it.
const kLengthBase = [
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
  163, 195, 227, 258,
];
const kLengthExtra = [
  0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
];
const kDistanceBase = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
  3073, 4097, 6145, 8193, 12289, 16385, 24577,
];
const kDistanceExtra = [
  0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13,
];
// The order the code length code's lengths come in.
const kLengthOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

// The `size` bytes that `input` (a Uint8Array) holds compressed; throws on a damaged stream.
function Inflate(input, size) {
  const output = new Uint8Array(size);
  let written = 0;
  let at = 0; // the next input byte
  let held = 0; // bits read from the input and not yet used, the first in bit 0
  let heldCount = 0;
  const Bits = (count) => {
    while (heldCount < count) {
      if (at >= input.length) throw new Error('inflate: the stream ends early');
      held |= input[at++] << heldCount;
      heldCount += 8;
    }
    const value = held & ((1 << count) - 1);
    held >>>= count;
    heldCount -= count;
    return value;
  };
  // A canonical Huffman code from its symbols' lengths (0: unused), as how many codes each
  // length has and the symbols in code order.
  const Code = (lengths) => {
    const counts = new Uint16Array(16);
    for (const length of lengths) ++counts[length];
    counts[0] = 0;
    const offsets = new Uint16Array(16);
    for (let length = 1; length < 16; ++length) {
      offsets[length] = offsets[length - 1] + counts[length - 1];
    }
    const symbols = new Uint16Array(lengths.length);
    lengths.forEach((length, symbol) => {
      if (length !== 0) symbols[offsets[length]++] = symbol;
    });
    return {counts, symbols};
  };
  // One symbol, its code read a bit at a time (codes are sent first bit first).
  const Decode = ({counts, symbols}) => {
    let code = 0;
    let first = 0;
    let index = 0;
    for (let length = 1; length < 16; ++length) {
      code |= Bits(1);
      const count = counts[length];
      if (code - first < count) return symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw new Error('inflate: a code that is not in the table');
  };
  const Put = (byte) => {
    if (written >= size) throw new Error('inflate: more bytes than expected');
    output[written++] = byte;
  };
  let fixed = null;
  for (let last = 0; !last;) {
    last = Bits(1);
    const type = Bits(2);
    if (type === 0) {
      // Stored: from the next byte boundary, a length, its complement, and the bytes.
      held = 0;
      heldCount = 0;
      if (at + 4 > input.length) throw new Error('inflate: the stream ends early');
      const length = input[at] | (input[at + 1] << 8);
      if ((length ^ (input[at + 2] | (input[at + 3] << 8))) !== 0xffff) {
        throw new Error('inflate: a stored block whose length is damaged');
      }
      at += 4;
      if (at + length > input.length) throw new Error('inflate: the stream ends early');
      for (let i = 0; i < length; ++i) Put(input[at++]);
      continue;
    }
    let literals;
    let distances;
    if (type === 1) {
      if (fixed === null) {
        const lengths = new Array(288).fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280);
        fixed = {literals: Code(lengths.fill(8, 280, 288)), distances: Code(new Array(30).fill(5))};
      }
      ({literals, distances} = fixed);
    } else if (type === 2) {
      const literalCount = Bits(5) + 257;
      const distanceCount = Bits(5) + 1;
      const lengthCodeCount = Bits(4) + 4;
      const lengthCodeLengths = new Array(19).fill(0);
      for (let i = 0; i < lengthCodeCount; ++i) lengthCodeLengths[kLengthOrder[i]] = Bits(3);
      const lengthCode = Code(lengthCodeLengths);
      const lengths = [];
      while (lengths.length < literalCount + distanceCount) {
        const symbol = Decode(lengthCode);
        if (symbol < 16) {
          lengths.push(symbol);
        } else if (symbol === 16) {
          if (lengths.length === 0) throw new Error('inflate: a repeat with nothing before it');
          lengths.push(...new Array(3 + Bits(2)).fill(lengths.at(-1)));
        } else {
          lengths.push(...new Array(symbol === 17 ? 3 + Bits(3) : 11 + Bits(7)).fill(0));
        }
      }
      if (lengths.length > literalCount + distanceCount) {
        throw new Error('inflate: code lengths past the end');
      }
      literals = Code(lengths.slice(0, literalCount));
      distances = Code(lengths.slice(literalCount));
    } else {
      throw new Error('inflate: a block of the reserved type');
    }
    for (;;) {
      const symbol = Decode(literals);
      if (symbol < 256) {
        Put(symbol);
        continue;
      }
      if (symbol === 256) break;
      if (symbol > 285) throw new Error('inflate: a length code past the table');
      const length = kLengthBase[symbol - 257] + Bits(kLengthExtra[symbol - 257]);
      const code = Decode(distances);
      if (code > 29) throw new Error('inflate: a distance code past the table');
      const distance = kDistanceBase[code] + Bits(kDistanceExtra[code]);
      if (distance > written) throw new Error('inflate: a distance before the start');
      for (let i = 0; i < length; ++i) Put(output[written - distance]);
    }
  }
  if (written !== size) throw new Error('inflate: fewer bytes than expected');
  return output;
}
