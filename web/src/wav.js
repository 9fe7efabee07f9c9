// Reads a WAV file's format and samples, for the FLAC encoder and the tests.

const tag = (bytes, at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);

// The chunks of a RIFF file from byte `at` on: each one's id, size, first byte and the byte
// after it (padded to an even length).
function* chunks(bytes, v, at) {
  while (at + 8 <= bytes.length) {
    const size = v.getUint32(at + 4, true);
    const chunk = {id: tag(bytes, at), size, body: at + 8, next: at + 8 + size + (size & 1)};
    yield chunk;
    at = chunk.next;
  }
}

// Reads a canonical-or-not RIFF/WAVE file of 16-bit PCM: its rate, channel
// count, the data chunk (interleaved little-endian samples) and the loop a
// sampler chunk ("smpl") marks after it ({start, frames}, or null).
export function readWav(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 12 || tag(bytes, 0) !== 'RIFF' || tag(bytes, 8) !== 'WAVE') throw new Error('not a WAV file');
  let fmt = null;
  for (const {id, size, body, next} of chunks(bytes, v, 12)) {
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
      return {sampleRate: fmt.sampleRate, channels: fmt.channels, data, loop: loopAfter(bytes, v, next)};
    }
  }
  throw new Error('WAV file without a data chunk');
}

// The first loop of a sampler chunk from `at` on: its first frame, and its
// length (the chunk names its last frame).
function loopAfter(bytes, v, at) {
  for (const {id, size, body} of chunks(bytes, v, at)) {
    if (id === 'smpl' && size >= 60 && body + 60 <= bytes.length && v.getUint32(body + 28, true) >= 1) {
      const start = v.getUint32(body + 44, true);
      return {start, frames: v.getUint32(body + 48, true) - start + 1};
    }
  }
  return null;
}
