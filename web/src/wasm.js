// What the page's WebAssembly modules (the engine, the FLAC encoder) are handed the same way.

// A copy of text in the module's memory, as a C string; the caller frees it.
export function cString(module, text) {
  const size = module.lengthBytesUTF8(text) + 1;
  const at = module._malloc(size);
  module.stringToUTF8(text, at, size);
  return at;
}
