// The FLAC worker: encodes a WAV file off the page's thread, so a long piece does not freeze it.

import {encodeFlac} from './flac.js';

onmessage = ({data: {id, wav, title}}) => {
  try {
    const flac = encodeFlac(wav, {title});
    postMessage({id, flac}, [flac.buffer]);
  } catch (e) {
    postMessage({id, error: e.message});
  }
};
