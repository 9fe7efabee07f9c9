// A small lossless FLAC encoder for the page's 16-bit PCM WAV files.
//
// Fixed 4096-sample blocks; per channel the cheapest of constant, verbatim
// and the fixed predictors of order 0-4; stereo as left/right, left/side,
// right/side or mid/side, whichever is smallest; Rice-coded residuals with
// the partition order chosen per subframe and escapes where Rice coding
// would cost more than raw bits. STREAMINFO carries the MD5 of the samples.

const BLOCK_SIZE = 4096;
const MAX_FIXED_ORDER = 4;
const MAX_PARTITION_ORDER = 8;
const RICE_PARAM_BITS = 4;        // the 4-bit parameter method...
const RICE2_PARAM_BITS = 5;       // ...and the 5-bit one for parameters over 14
const RICE_ESCAPE = 15;
const RICE2_ESCAPE = 31;
const ESCAPE_WIDTH_BITS = 5;
const FRAME_SYNC = 0x3ffe;        // 14 bits; fixed-blocksize streams
const BLOCK_TYPE_STREAMINFO = 0;
const BLOCK_TYPE_VORBIS_COMMENT = 4;
const STREAMINFO_LENGTH = 34;
const SUBFRAME_CONSTANT = 0;
const SUBFRAME_VERBATIM = 1;
const SUBFRAME_FIXED = 8;         // | order
const CHANNELS_LEFT_SIDE = 8;
const CHANNELS_RIGHT_SIDE = 9;
const CHANNELS_MID_SIDE = 10;
const BLOCK_SIZE_CODE_4096 = 12;
const BLOCK_SIZE_CODE_16BIT = 7;  // block size - 1 follows in 16 bits
const SAMPLE_SIZE_CODE_16 = 4;
const SAMPLE_RATE_CODES = new Map([[88200, 1], [176400, 2], [192000, 3], [8000, 4], [16000, 5],
  [22050, 6], [24000, 7], [32000, 8], [44100, 9], [48000, 10], [96000, 11]]);
const VENDOR = 'Orvello';

// ---- WAV input ------------------------------------------------------------------

// Reads a canonical-or-not RIFF/WAVE file of 16-bit PCM: its rate, channel
// count and the data chunk (interleaved little-endian samples).
export function readWav(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('not a WAV file');
  let fmt = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = tag(at);
    const size = v.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > bytes.length) throw new Error('WAV fmt chunk too short');
      fmt = {format: v.getUint16(body, true), channels: v.getUint16(body + 2, true),
        sampleRate: v.getUint32(body + 4, true), bits: v.getUint16(body + 14, true)};
    } else if (id === 'data') {
      if (!fmt) throw new Error('WAV data before its fmt chunk');
      // 1 is PCM; 0xFFFE (extensible) is accepted when it says 16 bits.
      if ((fmt.format !== 1 && fmt.format !== 0xfffe) || fmt.bits !== 16) throw new Error('only 16-bit PCM WAV files can be encoded');
      if (fmt.channels < 1 || fmt.channels > 8) throw new Error(`WAV with ${fmt.channels} channels`);
      if (fmt.sampleRate < 1 || fmt.sampleRate >= 1 << 20) throw new Error(`WAV sample rate ${fmt.sampleRate}`);
      const end = Math.min(body + size, bytes.length);
      const frameBytes = 2 * fmt.channels;
      const data = bytes.subarray(body, body + Math.floor((end - body) / frameBytes) * frameBytes);
      return {sampleRate: fmt.sampleRate, channels: fmt.channels, data};
    }
    at = body + size + (size & 1);
  }
  throw new Error('WAV file without a data chunk');
}

// ---- Bits out ---------------------------------------------------------------------

class BitWriter {
  constructor(capacity = 1 << 16) {
    this.buf = new Uint8Array(capacity);
    this.pos = 0;
    this.acc = 0;   // fewer than 8 pending bits
    this.n = 0;
  }

  reserve(bytes) {
    if (this.pos + bytes <= this.buf.length) return;
    const grown = new Uint8Array(Math.max(this.buf.length * 2, this.pos + bytes));
    grown.set(this.buf.subarray(0, this.pos));
    this.buf = grown;
  }

  // The low n bits of v (two's complement for negative v), most significant first.
  put(v, n) {
    while (n > 24) {
      n -= 24;
      this.put(Math.floor(v / 2 ** n), 24);
      v = v % 2 ** n;
    }
    if (n === 0) return;
    this.reserve(4);
    this.acc = (this.acc << n) | (v & ((1 << n) - 1));
    this.n += n;
    while (this.n >= 8) {
      this.n -= 8;
      this.buf[this.pos++] = (this.acc >>> this.n) & 0xff;
    }
    this.acc &= (1 << this.n) - 1;
  }

  zeros(n) {
    for (; n > 24; n -= 24) this.put(0, 24);
    this.put(0, n);
  }

  alignZero() {
    if (this.n) this.put(0, 8 - this.n);
  }

  bytes(b) {
    this.reserve(b.length);
    if (this.n) for (const x of b) this.put(x, 8);
    else {
      this.buf.set(b, this.pos);
      this.pos += b.length;
    }
  }

  result() {
    return this.buf.slice(0, this.pos);
  }
}

// ---- Checksums --------------------------------------------------------------------

const CRC8 = new Uint8Array(256);
const CRC16 = new Uint16Array(256);
for (let i = 0; i < 256; i++) {
  let c8 = i;
  let c16 = i << 8;
  for (let b = 0; b < 8; b++) {
    c8 = ((c8 << 1) ^ (c8 & 0x80 ? 0x07 : 0)) & 0xff;
    c16 = ((c16 << 1) ^ (c16 & 0x8000 ? 0x8005 : 0)) & 0xffff;
  }
  CRC8[i] = c8;
  CRC16[i] = c16;
}

function crc8(b, from, to) {
  let c = 0;
  for (let i = from; i < to; i++) c = CRC8[c ^ b[i]];
  return c;
}

function crc16(b, from, to) {
  let c = 0;
  for (let i = from; i < to; i++) c = ((c << 8) & 0xffff) ^ CRC16[(c >> 8) ^ b[i]];
  return c;
}

const MD5_SHIFT = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
const MD5_K = Int32Array.from({length: 64}, (_, i) => Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32) | 0);

// MD5 as the checksum FLAC stores: of the interleaved little-endian samples.
// Whole blocks are read in place; only the padded tail is copied.
export function md5(bytes) {
  const total = bytes.length;
  const whole = total - (total % 64);
  const tail = new Uint8Array(total % 64 < 56 ? 64 : 128);
  tail.set(bytes.subarray(whole));
  tail[total - whole] = 0x80;
  const length = new DataView(tail.buffer, tail.length - 8);
  length.setUint32(0, (total * 8) >>> 0, true);
  length.setUint32(4, Math.floor(total / 2 ** 29), true);
  const m = new Int32Array(16);
  const h = Int32Array.of(0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476);
  const blocks = (view, count) => {
    for (let at = 0; at < count; at += 64) {
      for (let i = 0; i < 16; i++) m[i] = view.getInt32(at + 4 * i, true);
      md5Block(h, m);
    }
  };
  blocks(new DataView(bytes.buffer, bytes.byteOffset, whole), whole);
  blocks(new DataView(tail.buffer), tail.length);
  const out = new Uint8Array(16);
  const words = new DataView(out.buffer);
  h.forEach((x, i) => words.setInt32(4 * i, x, true));
  return out;
}

function md5Block(h, m) {
  let [a, b, c, d] = h;
  for (let i = 0; i < 64; i++) {
    const round = i >> 4;
    let f, g;
    if (round === 0) { f = (b & c) | (~b & d); g = i; }
    else if (round === 1) { f = (d & b) | (~d & c); g = (5 * i + 1) & 15; }
    else if (round === 2) { f = b ^ c ^ d; g = (3 * i + 5) & 15; }
    else { f = c ^ (b | ~d); g = (7 * i) & 15; }
    const s = MD5_SHIFT[(round << 2) | (i & 3)];
    const x = (a + f + MD5_K[i] + m[g]) | 0;
    a = d;
    d = c;
    c = b;
    b = (b + ((x << s) | (x >>> (32 - s)))) | 0;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

// ---- Subframes --------------------------------------------------------------------

// Residual of the fixed predictor of `order` over x[0..n), into r[order..n).
function fixedResidual(x, n, order, r) {
  switch (order) {
    case 0: for (let i = 0; i < n; i++) r[i] = x[i]; break;
    case 1: for (let i = 1; i < n; i++) r[i] = x[i] - x[i - 1]; break;
    case 2: for (let i = 2; i < n; i++) r[i] = x[i] - 2 * x[i - 1] + x[i - 2]; break;
    case 3: for (let i = 3; i < n; i++) r[i] = x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3]; break;
    default: for (let i = 4; i < n; i++) r[i] = x[i] - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4];
  }
}

const zigzag = (v) => (v << 1) ^ (v >> 31);

// The cheapest coding of one partition whose folded residuals sum to `sum`
// and whose largest magnitude needs `width` bits as a signed number.
function partitionChoice(count, sum, width) {
  let k = 0;
  while (k < 30 && count * 2 ** (k + 1) < sum) k++;  // Rice parameter near log2(mean)
  let best = {k, bits: count * (k + 1) + Math.floor(sum / 2 ** k)};
  if (k > 0) {
    const bits = count * k + Math.floor(sum / 2 ** (k - 1));
    if (bits < best.bits) best = {k: k - 1, bits};
  }
  const escape = ESCAPE_WIDTH_BITS + count * width;
  if (escape < best.bits) return {k: -1, width, bits: escape};
  return best;
}

// Bits a signed number needs, given the OR of the magnitudes (~v for negative v).
const signedWidth = (widest) => 33 - Math.clz32(widest);

const PARTITION_SUMS = new Float64Array(1 << MAX_PARTITION_ORDER);
const PARTITION_WIDEST = new Int32Array(1 << MAX_PARTITION_ORDER);

// The best partitioning of r[order..n): {order, parts, bits, rice2}. The sums
// and widths are taken once at the finest partition order and merged upwards.
function residualPlan(r, n, order) {
  let top = 0;
  while (top < MAX_PARTITION_ORDER && n % (2 << top) === 0 && (n >> (top + 1)) > order) top++;
  let size = n >> top;
  const sums = PARTITION_SUMS;
  const widest = PARTITION_WIDEST;
  for (let i = 0; i < 1 << top; i++) {
    let sum = 0;
    let wide = 0;
    for (let j = i === 0 ? order : i * size; j < (i + 1) * size; j++) {
      const v = r[j];
      sum += zigzag(v) >>> 0;
      wide |= v < 0 ? ~v : v;
    }
    sums[i] = sum;
    widest[i] = wide;
  }
  let best = null;
  for (let p = top; ; p--) {
    const parts = [];
    let bits = 0;
    let rice2 = false;
    for (let i = 0; i < 1 << p; i++) {
      const part = partitionChoice(size - (i === 0 ? order : 0), sums[i], signedWidth(widest[i]));
      if (part.k > 14) rice2 = true;
      parts.push(part);
      bits += part.bits;
    }
    bits += (1 << p) * (rice2 ? RICE2_PARAM_BITS : RICE_PARAM_BITS);
    if (!best || bits < best.bits) best = {order: p, parts, bits, rice2};
    if (p === 0) return best;
    for (let i = 0; i < 1 << (p - 1); i++) {
      sums[i] = sums[2 * i] + sums[2 * i + 1];
      widest[i] = widest[2 * i] | widest[2 * i + 1];
    }
    size *= 2;
  }
}

// The cheapest subframe for x[0..n) at `bps` bits per sample: its size in
// bits and a function that writes it.
function planSubframe(x, n, bps, scratch) {
  let constant = true;
  for (let i = 1; i < n && constant; i++) constant = x[i] === x[0];
  if (constant) return {bits: 8 + bps, write: (w) => { w.put(SUBFRAME_CONSTANT << 1, 8); w.put(x[0], bps); }};

  let best = {bits: 8 + n * bps, write: (w) => {
    w.put(SUBFRAME_VERBATIM << 1, 8);
    for (let i = 0; i < n; i++) w.put(x[i], bps);
  }};
  for (let order = 0; order <= MAX_FIXED_ORDER && order < n; order++) {
    const r = scratch[order];
    fixedResidual(x, n, order, r);
    const plan = residualPlan(r, n, order);
    const bits = 8 + order * bps + 2 + 4 + plan.bits;
    if (bits < best.bits) {
      best = {bits, write: (w) => {
        w.put((SUBFRAME_FIXED | order) << 1, 8);
        for (let i = 0; i < order; i++) w.put(x[i], bps);
        writeResidual(w, r, n, order, plan);
      }};
    }
  }
  return best;
}

function writeResidual(w, r, n, order, plan) {
  w.put(plan.rice2 ? 1 : 0, 2);
  w.put(plan.order, 4);
  const paramBits = plan.rice2 ? RICE2_PARAM_BITS : RICE_PARAM_BITS;
  const size = n >> plan.order;
  plan.parts.forEach((part, i) => {
    const from = i === 0 ? order : i * size;
    const to = (i + 1) * size;
    if (part.k < 0) {
      w.put(plan.rice2 ? RICE2_ESCAPE : RICE_ESCAPE, paramBits);
      w.put(part.width, ESCAPE_WIDTH_BITS);
      for (let j = from; j < to; j++) w.put(r[j], part.width);
      return;
    }
    const k = part.k;
    w.put(k, paramBits);
    for (let j = from; j < to; j++) {
      const u = zigzag(r[j]) >>> 0;
      w.zeros(u >>> k);
      w.put(1, 1);
      if (k) w.put(u, k);
    }
  });
}

// ---- Frames -----------------------------------------------------------------------

// Frame numbers are coded like UTF-8 code points (up to 31 bits).
function putCodedNumber(w, v) {
  if (v < 0x80) return w.put(v, 8);
  let bytes = 2;
  while (v >= 2 ** (5 * bytes + 1)) bytes++;
  w.put(((0xff00 >> bytes) & 0xff) | Math.floor(v / 2 ** (6 * (bytes - 1))), 8);
  for (let i = bytes - 2; i >= 0; i--) w.put(0x80 | (Math.floor(v / 2 ** (6 * i)) & 0x3f), 8);
}

// Encodes 16-bit PCM (a WAV file's bytes) as a FLAC file; `title`, when
// given, goes into a Vorbis comment.
export function encodeFlac(wavBytes, {title = ''} = {}) {
  const {sampleRate, channels, data} = readWav(wavBytes);
  const samples = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const total = data.length / (2 * channels);
  const w = new BitWriter(Math.max(1 << 16, data.length >> 1));

  w.bytes(new TextEncoder().encode('fLaC'));
  const comment = title ? vorbisComment(title) : null;
  w.put(comment ? 0 : 1, 1);
  w.put(BLOCK_TYPE_STREAMINFO, 7);
  w.put(STREAMINFO_LENGTH, 24);
  w.put(BLOCK_SIZE, 16);
  w.put(BLOCK_SIZE, 16);
  const frameSizesAt = w.pos;
  w.put(0, 24);  // smallest and largest frame, filled in at the end
  w.put(0, 24);
  w.put(sampleRate, 20);
  w.put(channels - 1, 3);
  w.put(16 - 1, 5);
  w.put(Math.floor(total / 2 ** 32), 4);
  w.put(Math.floor(total / 2 ** 16) & 0xffff, 16);
  w.put(total & 0xffff, 16);
  w.bytes(md5(data));
  if (comment) {
    w.put(1, 1);
    w.put(BLOCK_TYPE_VORBIS_COMMENT, 7);
    w.put(comment.length, 24);
    w.bytes(comment);
  }

  const ch = Array.from({length: channels}, () => new Int32Array(BLOCK_SIZE));
  const mid = new Int32Array(BLOCK_SIZE);
  const side = new Int32Array(BLOCK_SIZE);
  const scratch = Array.from({length: Math.max(4, channels)}, () =>
    Array.from({length: MAX_FIXED_ORDER + 1}, () => new Int32Array(BLOCK_SIZE)));
  let minFrame = Infinity;
  let maxFrame = 0;
  for (let frame = 0, start = 0; start < total; frame++, start += BLOCK_SIZE) {
    const n = Math.min(BLOCK_SIZE, total - start);
    for (let i = 0; i < n; i++) {
      for (let c = 0; c < channels; c++) ch[c][i] = samples.getInt16(2 * ((start + i) * channels + c), true);
    }
    let assignment = channels - 1;
    let subframes;
    if (channels === 2) {
      for (let i = 0; i < n; i++) {
        mid[i] = (ch[0][i] + ch[1][i]) >> 1;
        side[i] = ch[0][i] - ch[1][i];
      }
      const [l, r, m, s] = [planSubframe(ch[0], n, 16, scratch[0]), planSubframe(ch[1], n, 16, scratch[1]),
        planSubframe(mid, n, 16, scratch[2]), planSubframe(side, n, 17, scratch[3])];
      const choices = [[1, l, r], [CHANNELS_LEFT_SIDE, l, s], [CHANNELS_RIGHT_SIDE, s, r], [CHANNELS_MID_SIDE, m, s]];
      const best = choices.reduce((a, b) => (b[1].bits + b[2].bits < a[1].bits + a[2].bits ? b : a));
      assignment = best[0];
      subframes = [best[1], best[2]];
    } else {
      subframes = ch.map((x, c) => planSubframe(x, n, 16, scratch[c]));
    }

    const frameStart = w.pos;
    w.put(FRAME_SYNC, 14);
    w.put(0, 2);
    w.put(n === BLOCK_SIZE ? BLOCK_SIZE_CODE_4096 : BLOCK_SIZE_CODE_16BIT, 4);
    w.put(SAMPLE_RATE_CODES.get(sampleRate) || 0, 4);
    w.put(assignment, 4);
    w.put(SAMPLE_SIZE_CODE_16, 3);
    w.put(0, 1);
    putCodedNumber(w, frame);
    if (n !== BLOCK_SIZE) w.put(n - 1, 16);
    w.put(crc8(w.buf, frameStart, w.pos), 8);
    for (const s of subframes) s.write(w);
    w.alignZero();
    w.put(crc16(w.buf, frameStart, w.pos), 16);
    minFrame = Math.min(minFrame, w.pos - frameStart);
    maxFrame = Math.max(maxFrame, w.pos - frameStart);
  }

  const out = w.result();
  if (maxFrame) {
    for (const [at, v] of [[frameSizesAt, minFrame], [frameSizesAt + 3, maxFrame]]) {
      out[at] = v >> 16;
      out[at + 1] = (v >> 8) & 0xff;
      out[at + 2] = v & 0xff;
    }
  }
  return out;
}

function vorbisComment(title) {
  const enc = new TextEncoder();
  const vendor = enc.encode(VENDOR);
  const field = enc.encode(`TITLE=${title}`);
  const out = new Uint8Array(4 + vendor.length + 4 + 4 + field.length);
  const v = new DataView(out.buffer);
  v.setUint32(0, vendor.length, true);
  out.set(vendor, 4);
  v.setUint32(4 + vendor.length, 1, true);
  v.setUint32(8 + vendor.length, field.length, true);
  out.set(field, 12 + vendor.length);
  return out;
}
