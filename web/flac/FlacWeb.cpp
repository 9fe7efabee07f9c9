// libFLAC's stream encoder for the web page: 16-bit samples in, a FLAC file in memory out.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <emscripten.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The file being made; writes land at the position, which libFLAC moves
// back at the end to fill in the stream's sizes and checksum.
std::vector<std::uint8_t> file;
std::size_t at = 0;
std::string error;
FLAC__StreamEncoder* encoder = nullptr;
FLAC__StreamMetadata* tags = nullptr;
std::vector<FLAC__int32> wide;
unsigned channels = 0;

FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                     size_t size, uint32_t, uint32_t, void*) {
  if (file.size() < at + size) file.resize(at + size);
  std::copy(buffer, buffer + size, file.begin() + static_cast<std::ptrdiff_t>(at));
  at += size;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void*) {
  at = static_cast<std::size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void*) {
  *offset = at;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

void release() {
  if (encoder != nullptr) FLAC__stream_encoder_delete(encoder);
  if (tags != nullptr) FLAC__metadata_object_delete(tags);
  encoder = nullptr;
  tags = nullptr;
}

int fail(std::string message) {
  error = std::move(message);
  release();
  return 0;
}

int failed() { return fail(FLAC__stream_encoder_get_resolved_state_string(encoder)); }

}  // namespace

extern "C" {

// Starts a file of 16-bit samples (channels 1 to 8, rate in Hz) with the
// tags (UTF-8; empty ones are left out) and, where loopStart is not
// negative, the loop a game engine repeats (LOOPSTART and LOOPLENGTH, in
// frames, after them). The settings and tag names are those of the
// program's FLAC files (libsndfile's: compression level 5, lower-case names;
// the loop's as the program adds them), so that the same samples and tags
// give the same bytes. Each call returns 1, or 0 with flac_error saying why
// (the file is then dropped).
EMSCRIPTEN_KEEPALIVE int flac_begin(int channelCount, int rate, const char* title,
                                    const char* artist, const char* comment, double loopStart,
                                    double loopFrames) {
  release();
  file.clear();
  at = 0;
  error.clear();
  channels = static_cast<unsigned>(channelCount);
  encoder = FLAC__stream_encoder_new();
  tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (encoder == nullptr || tags == nullptr) return fail("out of memory");
  const std::string start = loopStart < 0 ? "" : std::to_string(static_cast<long long>(loopStart));
  const std::string length = loopStart < 0 ? "" : std::to_string(static_cast<long long>(loopFrames));
  const std::pair<const char*, const char*> fields[] = {{"title", title},
                                                        {"artist", artist},
                                                        {"comment", comment},
                                                        {"LOOPSTART", start.c_str()},
                                                        {"LOOPLENGTH", length.c_str()}};
  for (const auto& [name, value] : fields) {
    if (value[0] == '\0') continue;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(tags, entry, false)) {
      return fail(std::string("cannot hold the tag ") + name);
    }
  }
  FLAC__StreamMetadata* metadata[1] = {tags};
  if (!FLAC__stream_encoder_set_channels(encoder, channels) ||
      !FLAC__stream_encoder_set_sample_rate(encoder, static_cast<unsigned>(rate)) ||
      !FLAC__stream_encoder_set_bits_per_sample(encoder, 16) ||
      !FLAC__stream_encoder_set_compression_level(encoder, 5) ||
      !FLAC__stream_encoder_set_metadata(encoder, metadata, 1)) {
    return fail("cannot set up the encoder");
  }
  const FLAC__StreamEncoderInitStatus init =
      FLAC__stream_encoder_init_stream(encoder, write, seek, tell, nullptr, nullptr);
  if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    return fail(FLAC__StreamEncoderInitStatusString[init]);
  }
  return 1;
}

// Adds frames of interleaved samples.
EMSCRIPTEN_KEEPALIVE int flac_write(const std::int16_t* samples, int frames) {
  if (encoder == nullptr) return fail("no file begun");
  // libFLAC takes 32-bit samples.
  wide.assign(samples, samples + static_cast<std::size_t>(frames) * channels);
  if (!FLAC__stream_encoder_process_interleaved(encoder, wide.data(),
                                                static_cast<uint32_t>(frames))) {
    return failed();
  }
  return 1;
}

// Ends the file: its bytes are flac_data()[0, flac_size()).
EMSCRIPTEN_KEEPALIVE int flac_end() {
  if (encoder == nullptr) return fail("no file begun");
  if (!FLAC__stream_encoder_finish(encoder)) return failed();
  release();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* flac_data() { return file.data(); }
EMSCRIPTEN_KEEPALIVE double flac_size() { return static_cast<double>(file.size()); }
EMSCRIPTEN_KEEPALIVE const char* flac_error() { return error.c_str(); }

}  // extern "C"
