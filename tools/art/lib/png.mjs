// PNG reading and writing with nothing but node:zlib, so that the art check runs where the
// painting library is not installed. The reader decodes only what the part images must be
// (8-bit RGBA, not interlaced) and reports the format of anything else without decoding it.
import { deflateSync, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

/** CRC-32 of a byte sequence, as PNG chunks carry it. */
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

/**
 * Decodes a PNG file.
 * @param {Uint8Array} buf the file's bytes
 * @returns {{width: number, height: number, depth: number, colorType: number, interlace: number,
 *   data: Uint8Array|null}} data holds width × height RGBA pixels (not premultiplied), or null
 *   when the image is not 8-bit RGBA non-interlaced
 */
export function decodePng(buf) {
  buf = Buffer.from(buf.buffer, buf.byteOffset, buf.byteLength);
  if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  let pos = 8;
  let head = null;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    if (pos + 12 + len > buf.length) throw new Error(`chunk ${type} runs past the end of the file`);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (buf.readUInt32BE(pos + 8 + len) !== crc32(buf.subarray(pos + 4, pos + 8 + len))) {
      throw new Error(`chunk ${type} has a bad CRC`);
    }
    if (type === 'IHDR') {
      head = {
        width: data.readUInt32BE(0), height: data.readUInt32BE(4),
        depth: data[8], colorType: data[9], interlace: data[12],
      };
    } else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') break;
    pos += 12 + len;
  }
  if (!head) throw new Error('no IHDR chunk');
  if (head.depth !== 8 || head.colorType !== 6 || head.interlace !== 0) return { ...head, data: null };

  const { width: W, height: H } = head;
  const stride = W * 4;
  const raw = inflateSync(Buffer.concat(idat));
  if (raw.length !== H * (stride + 1)) throw new Error('image data does not match the image size');
  const out = new Uint8Array(W * H * 4);
  for (let y = 0; y < H; y++) {
    const filter = raw[y * (stride + 1)];
    const src = y * (stride + 1) + 1;
    const row = y * stride;
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? out[row + i - 4] : 0;
      const up = y > 0 ? out[row - stride + i] : 0;
      const upLeft = i >= 4 && y > 0 ? out[row - stride + i - 4] : 0;
      let pred;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = left; break;
        case 2: pred = up; break;
        case 3: pred = (left + up) >> 1; break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
          pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default: throw new Error(`unknown filter ${filter} in row ${y}`);
      }
      out[row + i] = (raw[src + i] + pred) & 255;
    }
  }
  return { ...head, data: out };
}

/**
 * Encodes RGBA pixels (not premultiplied) as an 8-bit RGBA, non-interlaced PNG.
 * @param {number} W width, px
 * @param {number} H height, px
 * @param {Uint8Array|Uint8ClampedArray} rgba W × H × 4 bytes
 * @returns {Buffer}
 */
export function encodePng(W, H, rgba) {
  const head = Buffer.alloc(13);
  head.writeUInt32BE(W, 0);
  head.writeUInt32BE(H, 4);
  head[8] = 8; // bits per channel
  head[9] = 6; // RGBA
  const stride = W * 4;
  const raw = Buffer.alloc(H * (stride + 1));
  for (let y = 0; y < H; y++) {
    // Paeth on every row: fur texture compresses best against its upper neighbours.
    const o = y * (stride + 1);
    raw[o] = 4;
    for (let i = 0; i < stride; i++) {
      const p = y * stride + i;
      const left = i >= 4 ? rgba[p - 4] : 0;
      const up = y > 0 ? rgba[p - stride] : 0;
      const upLeft = i >= 4 && y > 0 ? rgba[p - stride - 4] : 0;
      const q = left + up - upLeft;
      const pa = Math.abs(q - left), pb = Math.abs(q - up), pc = Math.abs(q - upLeft);
      const pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      raw[o + 1 + i] = (rgba[p] - pred) & 255;
    }
  }
  return Buffer.concat([
    SIGNATURE, chunk('IHDR', head), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}
