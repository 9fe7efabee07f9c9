// One file the program writes, the mix or a track's stem: its format, its frames, its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvello/session/LevelMeter.h"
#include "orvello/session/SessionSink.h"
#include "orvello2wav/EncodedRecorder.h"
#include "orvello2wav/FrameSelection.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/WavRecorder.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Fed the full render, it writes the frames its selection passes on into a
// WAV file or an encoded one. A file is made when Open is called (an
// existing one kept as NAME~ first); a stem is opened by its first sound.
// Everything a run wrote is finished at End (sizes patched, streams
// closed), an interrupted run included, so that a partial file stays
// readable.
class OutputFile {
 public:
  using Creator = std::function<WavWriter(const std::string& path, std::string& error)>;

  struct Setup {
    OutputFormat::Kind kind = OutputFormat::Kind::Wav;
    FrameSelection::Span span;
    SoundFileEncoder::Tags tags;
    // --quality of an Ogg or MP3 file.
    std::optional<int> quality;
  };

  OutputFile(Logger& log, Setup setup);
  // The selection hands frames back to this object.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates path through create. False, with the reason logged, when it
  // cannot be created.
  bool Create(const std::string& path, const Creator& create);
  // Writes to a stream (standard output) that cannot seek.
  bool Stream(WavWriter writer);
  // Creates the file at its first sound: Create's arguments, kept for then.
  void CreateOnFirstSound(const std::string& path, Creator create);

  void Begin(const SessionPlan& plan);
  void Feed(const PcmBlock& block);
  void End(const SessionResult& result);

  // Tags for an encoded file, known once the piece is compiled; before Begin.
  void SetTags(const SoundFileEncoder::Tags& tags) { setup.tags = tags; }

  // The selection's span has been fed whole.
  bool Complete() const { return selection.Complete(); }
  bool Opened() const { return recorder != nullptr || encoderWriter.has_value(); }
  // The plan of a run with the frames this file will hold, as far as they
  // are known up front (a trimmed tail is not).
  SessionPlan Selected(const SessionPlan& plan) const;
  // Frames written.
  std::int64_t Frames() const { return selection.Passed(); }
  // The peaks and clipped samples of the frames written (or, for a file
  // never opened, of those it would hold).
  const LevelMeter& Level() const { return level; }
  // The first failure, empty while all went well.
  std::string Failure() const;

 private:
  bool open(WavWriter writer, bool streaming, const std::string& path);
  // Starts the encoder on the writer kept for it.
  void startEncoder();
  void pass(const PcmBlock& block);

  Logger& log;
  Setup setup;
  FrameSelection selection;
  LevelMeter level;
  std::unique_ptr<WavRecorder> wav;
  std::unique_ptr<EncodedRecorder> encoded;
  SessionSink* recorder = nullptr;
  std::string openFailure;
  // An encoded file is created early (so that a bad name shows at once) and
  // the encoder starts at Begin, when the piece's tags are known.
  std::optional<WavWriter> encoderWriter;
  std::string encoderPath;
  bool begun = false;
  // Opening at the first sound.
  std::string pendingPath;
  Creator pendingCreate;
  // A WAV stream whose length is not known up front (a trimmed tail) is held
  // here and written at the end, with its sizes in the header.
  bool deferred = false;
  std::vector<std::int16_t> held;
  SessionPlan plan;
};

}  // namespace orvello
