// libsndfile's virtual I/O over the program's file operations.
#include "orvello2wav/SoundFileEncoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/sharedlibrary/SharedLibrary.h"
#include "orvello2wav/EncodedUnits.h"
#include "orvello2wav/FlacComments.h"
#include "orvello2wav/OggSerial.h"
#include "orvello2wav/VorbisComments.h"

namespace orvello {

namespace {

// The library's functions, loaded by the first encoder opened.
struct SndfileApi {
  decltype(&sf_open_virtual) openVirtual = nullptr;
  decltype(&sf_set_string) setString = nullptr;
  decltype(&sf_writef_int) writefInt = nullptr;
  decltype(&sf_command) command = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_strerror) strerror = nullptr;
  decltype(&sf_error_number) errorNumber = nullptr;
  std::string error;  // empty when all of them were found
};

const SndfileApi& Sndfile() {
  static const SndfileApi api = [] {
    SndfileApi a;
    SharedLibrary lib("libsndfile.so.1", "libsndfile1");
    lib.Bind(a.openVirtual, "sf_open_virtual");
    lib.Bind(a.setString, "sf_set_string");
    lib.Bind(a.writefInt, "sf_writef_int");
    lib.Bind(a.command, "sf_command");
    lib.Bind(a.close, "sf_close");
    lib.Bind(a.strerror, "sf_strerror");
    lib.Bind(a.errorNumber, "sf_error_number");
    a.error = lib.Error();
    return a;
  }();
  return api;
}

int SndfileFormat(OutputFormat::Kind kind) {
  switch (kind) {
    case OutputFormat::Kind::Flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case OutputFormat::Kind::Ogg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case OutputFormat::Kind::Mp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case OutputFormat::Kind::Wav:
    case OutputFormat::Kind::Midi:
      break;
  }
  return 0;
}

// The encoders' compression level, 0 (best) to 1, for a quality. LAME's
// variable bit rate scale stops short of its end.
double CompressionLevel(OutputFormat::Kind kind, int quality) {
  const double level = static_cast<double>(SoundFileEncoder::MaxQuality - quality) /
                       (SoundFileEncoder::MaxQuality - SoundFileEncoder::MinQuality);
  return kind == OutputFormat::Kind::Mp3 ? std::min(level, 0.999) : level;
}

}  // namespace

int SoundFileEncoder::DefaultQuality(OutputFormat::Kind kind) {
  return kind == OutputFormat::Kind::Mp3 ? 6 : 4;
}

struct SoundFileEncoder::Stream {
  explicit Stream(OutputFormat::Kind kind) : units(kind) {}

  WavWriter out;
  EncodedUnits units;
  sf_count_t pos = 0;
  sf_count_t length = 0;
  // Where the next byte handed to out lands (an Ogg page waits until it is
  // whole).
  sf_count_t at = 0;
  // Set by a failed seek: the bytes meant for that place cannot reach it and
  // are dropped until a seek succeeds again.
  bool adrift = false;
  // The first failed write: nothing is written after it.
  std::string failure;
  SNDFILE* file = nullptr;
  std::int64_t frames = 0;
  bool headerWithFirstFrame = false;
  // An Ogg stream's pages, on their way to out with a fixed serial number;
  // a FLAC stream's metadata on its way with the loop's comments.
  std::unique_ptr<OggSerial> ogg;
  std::unique_ptr<FlacComments> flac;

  static Stream& Of(void* user) { return *static_cast<Stream*>(user); }

  static sf_count_t Length(void* user) { return Of(user).length; }

  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Stream& s = Of(user);
    const sf_count_t target = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? s.pos + offset
                                                   : s.length + offset;
    if (target == s.pos) {
      s.adrift = false;
      return s.pos;
    }
    if (s.ogg) s.ogg->Flush();
    const sf_count_t inFile = s.flac ? s.flac->InFile(target) : target;
    if (target < 0 || !s.failure.empty() || !s.out.Seek(inFile).empty()) {
      s.adrift = true;
      return -1;
    }
    s.adrift = false;
    s.pos = target;
    s.at = inFile;
    return s.pos;
  }

  // The file is opened for writing only, so there is nothing to give back.
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }

  // Bytes for the file: nothing after the first failure.
  void send(const void* data, std::size_t size) {
    if (!failure.empty()) return;
    units.Wrote(at, static_cast<const std::uint8_t*>(data), size);
    const std::string error = out.Write(data, size);
    if (!error.empty()) failure = "writing samples: " + error;
    at += static_cast<sf_count_t>(size);
  }

  // The encoder is told every write went well, so that it goes on to its
  // end as it would; after a failure its bytes are dropped.
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    Stream& s = Of(user);
    if (s.adrift || !s.failure.empty()) return count;
    if (s.ogg) {
      s.ogg->Add(data, static_cast<std::size_t>(count));
    } else if (s.flac) {
      for (const std::string& piece : s.flac->Add(data, static_cast<std::size_t>(count))) {
        s.send(piece.data(), piece.size());
      }
    } else {
      s.send(data, static_cast<std::size_t>(count));
    }
    s.pos += count;
    if (s.pos > s.length) s.length = s.pos;
    return count;
  }

  static sf_count_t Tell(void* user) { return Of(user).pos; }

  // After a failure: the stream cut after its last whole unit, with the
  // header fields that describe what is left; returns the first error.
  std::string cutShort() {
    if (out.stream) return "";
    const EncodedUnits::Cut cut = units.At(out.Stored());
    frames = cut.frames;
    std::string error = out.Truncate(cut.length);
    for (const EncodedUnits::Patch& patch : cut.patches) {
      if (!error.empty()) break;
      error = out.Seek(patch.offset);
      if (error.empty()) error = out.Write(patch.bytes.data(), patch.bytes.size());
    }
    return error;
  }
};

SoundFileEncoder::SoundFileEncoder(std::unique_ptr<Stream> s) : stream(std::move(s)) {}

SoundFileEncoder::~SoundFileEncoder() {
  // Close does nothing when file is already null, so an explicit Close before destruction does no
  // harm.
  Close();
}

std::unique_ptr<SoundFileEncoder> SoundFileEncoder::Open(OutputFormat::Kind kind, WavWriter out,
                                                         const Tags& tags,
                                                         std::optional<int> quality,
                                                         std::string& error) {
  static SF_VIRTUAL_IO io{Stream::Length, Stream::Seek, Stream::Read, Stream::Write, Stream::Tell};
  const SndfileApi& sf = Sndfile();
  if (!sf.error.empty()) {
    error = "cannot encode " + std::string(OutputFormat::Name(kind)) + ": " + sf.error;
    out.Close();
    return nullptr;
  }
  auto stream = std::make_unique<Stream>(kind);
  stream->out = std::move(out);
  SF_INFO info{};
  info.samplerate = static_cast<int>(MUnits::kSampleRate);
  info.channels = static_cast<int>(MUnits::kOutputChannels);
  info.format = SndfileFormat(kind);
  stream->headerWithFirstFrame =
      kind == OutputFormat::Kind::Flac || kind == OutputFormat::Kind::Mp3;
  std::vector<std::string> loop;
  if (tags.loop) loop = VorbisComments::LoopPoints(tags.loop->start, tags.loop->frames);
  if (kind == OutputFormat::Kind::Ogg) {
    Stream* to = stream.get();
    stream->ogg = std::make_unique<OggSerial>(
        [to](const char* data, std::size_t size) { to->send(data, size); }, loop);
  }
  if (kind == OutputFormat::Kind::Flac && !loop.empty()) {
    stream->flac = std::make_unique<FlacComments>(loop);
  }
  stream->file = sf.openVirtual(&io, SFM_WRITE, &info, stream.get());
  if (stream->file == nullptr) {
    error = "cannot encode " + std::string(OutputFormat::Name(kind)) + ": " + sf.strerror(nullptr);
    stream->out.Close();
    return nullptr;
  }
  // An MP3 whose front cannot be rewritten at the end lacks the frame that
  // gives a variable bit rate stream's length: at a constant rate, decoders
  // can tell the length from any frame.
  if (kind == OutputFormat::Kind::Mp3 && !stream->out.Seek(0).empty()) {
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf.command(stream->file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  if (kind == OutputFormat::Kind::Ogg || kind == OutputFormat::Kind::Mp3) {
    double level = CompressionLevel(kind, quality.value_or(DefaultQuality(kind)));
    if (sf.command(stream->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
      error = "cannot encode " + std::string(OutputFormat::Name(kind)) + " at quality " +
              std::to_string(quality.value_or(DefaultQuality(kind)));
      sf.close(stream->file);
      stream->out.Close();
      return nullptr;
    }
  }
  // Tags go in before the first frame, where every format can hold them.
  const std::pair<int, const std::string*> fields[] = {
      {SF_STR_TITLE, &tags.title}, {SF_STR_ARTIST, &tags.artist}, {SF_STR_COMMENT, &tags.comment}};
  for (const auto& [field, text] : fields) {
    if (!text->empty()) sf.setString(stream->file, field, text->c_str());
  }
  error.clear();
  return std::unique_ptr<SoundFileEncoder>(new SoundFileEncoder(std::move(stream)));
}

std::string SoundFileEncoder::Write(const std::int16_t* samples, std::int64_t frames) {
  if (stream->file == nullptr) return "writing samples: the file is closed";
  if (!stream->failure.empty()) return stream->failure;
  wide.resize(static_cast<std::size_t>(frames * MUnits::kOutputChannels));
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = samples[i] * 65536;
  const sf_count_t n = Sndfile().writefInt(stream->file, wide.data(), frames);
  stream->frames += n;
  if (n != frames) {
    stream->failure = std::string("encoding samples: ") + Sndfile().strerror(stream->file);
  }
  return stream->failure;
}

std::string SoundFileEncoder::Close() {
  if (stream->file == nullptr) return "";
  // The FLAC and MP3 encoders write their headers with the first frame: a
  // file of no frames gets them here, and is a valid empty file.
  if (stream->frames == 0 && stream->headerWithFirstFrame) {
    Sndfile().command(stream->file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  }
  const int status = Sndfile().close(stream->file);
  stream->file = nullptr;
  if (stream->ogg) stream->ogg->Flush();
  std::string error = stream->failure;
  if (error.empty() && status != 0) {
    error = std::string("finishing the stream: ") + Sndfile().errorNumber(status);
  }
  if (!stream->failure.empty()) {
    if (const std::string cut = stream->cutShort(); !cut.empty()) error += "; cutting it short: " + cut;
  }
  if (const std::string closed = stream->out.Close(); !closed.empty() && error.empty()) {
    error = "closing: " + closed;
  }
  return error;
}

std::int64_t SoundFileEncoder::Frames() const { return stream->frames; }

}  // namespace orvello
