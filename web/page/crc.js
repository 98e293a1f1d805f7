// CRC-32, as zip files (and PNG) have it: a running CRC over pieces of
// bytes, and the CRC of two pieces one after the other from the CRC of
// each. A plain script that also loads as a module: the converting worker
// takes it with importScripts, zip.js imports it, and both find it as
// `zorvikCrc`.
'use strict';
globalThis.zorvikCrc = (() => {
  const kPolynomial = 0xedb88320;
  // Eight tables, for eight bytes a step: 650 to 1,200 MB/s in node here,
  // against 400 MB/s for a byte a step.
  // Table t holds the CRC of a byte followed by t zero bytes.
  const tables = Array.from({ length: 8 }, () => new Int32Array(256));
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? kPolynomial ^ (c >>> 1) : c >>> 1;
    tables[0][n] = c;
  }
  for (let t = 1; t < 8; ++t) {
    for (let n = 0; n < 256; ++n) tables[t][n] = tables[0][tables[t - 1][n] & 0xff] ^ (tables[t - 1][n] >>> 8);
  }
  const [t0, t1, t2, t3, t4, t5, t6, t7] = tables;

  function update(crc, bytes) {
    let c = ~crc;
    let i = 0;
    for (const end = bytes.length - 7; i < end; i += 8) {
      const a = c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
      c = t7[a & 0xff] ^ t6[(a >>> 8) & 0xff] ^ t5[(a >>> 16) & 0xff] ^ t4[a >>> 24]
        ^ t3[bytes[i + 4]] ^ t2[bytes[i + 5]] ^ t1[bytes[i + 6]] ^ t0[bytes[i + 7]];
    }
    for (; i < bytes.length; ++i) c = t0[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ~c >>> 0;
  }

  // a times b, modulo the polynomial (in the CRC's reflected bit order).
  function multiply(a, b) {
    let product = 0;
    for (let m = 0x80000000; m !== 0; m >>>= 1) {
      if (a & m) product ^= b;
      b = b & 1 ? (b >>> 1) ^ kPolynomial : b >>> 1;
    }
    return product >>> 0;
  }

  // x^(2^k) for k of 0 to 31; x^0 is 1 << 31 in this order.
  const powers = [1 << 30];
  for (let k = 1; k < 32; ++k) powers.push(multiply(powers[k - 1], powers[k - 1]));

  // The CRC of A then B, from A's, B's and the length of B.
  function combine(crcA, crcB, lengthB) {
    let shift = 0x80000000;  // x^(8 lengthB), by the bits of lengthB
    for (let k = 3, n = lengthB; n > 0; ++k, n = Math.floor(n / 2)) {
      if (n % 2) shift = multiply(powers[k % 32], shift);
    }
    return (multiply(shift, crcA) ^ crcB) >>> 0;
  }

  return { update, combine };
})();
