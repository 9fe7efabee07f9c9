// FLAC files from a 16-bit PCM WAV file through libFLAC compiled to WebAssembly
// (orvello_flac.js, web/flac/): the program's settings, so its bytes are the program's FLAC.

import {cString} from './wasm.js';
import {readWav} from './wav.js';

// Samples go over in pieces of this many bytes, so that a long piece needs only one copy of
// its samples in the module's memory: its FLAC file.
const PIECE_BYTES = 1 << 20;

// An encode(wavBytes, {title, artist, comment}) for an instantiated module; it throws
// (with the reason) for what is not a 16-bit PCM WAV file or what libFLAC refuses.
export function flacEncoder(module) {
  const check = (ok) => {
    if (!ok) throw new Error(`FLAC: ${module.UTF8ToString(module._flac_error())}`);
  };
  return function encode(wavBytes, {title = '', artist = '', comment = ''} = {}) {
    // The loop the WAV file marks goes into the FLAC's LOOPSTART and LOOPLENGTH, as the program's.
    const {sampleRate, channels, data, loop} = readWav(wavBytes);
    const tags = [title, artist, comment].map((t) => cString(module, t));
    const piece = module._malloc(PIECE_BYTES);
    try {
      check(module._flac_begin(channels, sampleRate, ...tags, loop ? loop.start : -1, loop ? loop.frames : -1));
      const frameBytes = 2 * channels;
      const step = Math.floor(PIECE_BYTES / frameBytes) * frameBytes;
      for (let from = 0; from < data.length; from += step) {
        const part = data.subarray(from, Math.min(from + step, data.length));
        module.HEAPU8.set(part, piece);
        check(module._flac_write(piece, part.length / frameBytes));
      }
      check(module._flac_end());
      const at = module._flac_data();
      return module.HEAPU8.slice(at, at + module._flac_size());
    } finally {
      module._free(piece);
      tags.forEach((t) => module._free(t));
    }
  };
}
