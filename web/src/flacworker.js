// The FLAC worker: encodes a WAV file off the page's thread, so a long piece does not freeze it.

import {flacEncoder} from './flac.js';

importScripts('orvello_flac.js'); /* global createFlacEncoder */
const encoder = createFlacEncoder().then(flacEncoder);

onmessage = async ({data: {id, wav, tags}}) => {
  try {
    const flac = (await encoder)(wav, tags);
    postMessage({id, flac}, [flac.buffer]);
  } catch (e) {
    postMessage({id, error: e.message});
  }
};
