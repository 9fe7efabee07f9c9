// One file the program writes, the mix or a track's stem: its format, its frames, its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvello/session/LevelMeter.h"
#include "orvello/session/SessionSink.h"
#include "orvello2wav/EncodedRecorder.h"
#include "orvello2wav/FrameSelection.h"
#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/WavRecorder.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Fed the full render, it writes the frames its selection passes on into a
// WAV file or an encoded one. A file is made when Create is called; a stem
// is made by its first sound. Everything a run wrote is finished at End
// (sizes patched, streams closed), an interrupted or failed run included, so
// that a partial file stays readable and says what it holds.
class OutputFile {
 public:
  // Makes the file of a name (its place decided, an old one kept), or
  // returns an empty writer with error set.
  using Creator = std::function<WavWriter(const std::string& name, std::string& error)>;

  struct Setup {
    OutputFormat::Kind kind = OutputFormat::Kind::Wav;
    FrameSelection::Span span;
    SoundFileEncoder::Tags tags;
    // --quality of an Ogg or MP3 file.
    std::optional<int> quality;
    // The frames a WAV stream with a trimmed tail holds, for its header up
    // front (from a render before).
    std::optional<std::int64_t> streamFrames;
  };

  explicit OutputFile(Setup setup);
  // The selection hands frames back to this object.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates name through create; false (the reason kept) when it cannot be
  // created.
  bool Create(const std::string& name, const Creator& create);
  // Writes to a writer made already (standard output).
  void Open(WavWriter writer);
  // Creates the file at its first sound: Create's arguments, kept for then.
  void CreateOnFirstSound(const std::string& name, Creator create);

  void Begin(const SessionPlan& plan);
  void Feed(const PcmBlock& block);
  void End(const SessionResult& result);

  // The selection's span has been fed whole.
  bool Complete() const { return selection.Complete(); }
  bool Opened() const { return recorder != nullptr || encoderWriter.has_value(); }
  // The plan of a run with the frames this file will hold, as far as they
  // are known up front (a trimmed tail is not).
  SessionPlan Selected(const SessionPlan& plan) const;
  // Frames handed to the file.
  std::int64_t Frames() const { return selection.Passed(); }
  // The frames the file holds: after End, those its header describes.
  std::int64_t HeldFrames() const;
  // The peaks and clipped samples of the frames written (or, for a file
  // never opened, of those it would hold).
  const LevelMeter& Level() const { return level; }
  // The first failure, empty while all went well.
  std::string Failure() const;
  bool Failed() const;

 private:
  // Starts the encoder on the writer kept for it.
  void startEncoder();
  void pass(const PcmBlock& block);

  Setup setup;
  FrameSelection selection;
  LevelMeter level;
  std::unique_ptr<WavRecorder> wav;
  std::unique_ptr<EncodedRecorder> encoded;
  SessionSink* recorder = nullptr;
  std::string openFailure;
  // An encoded file made before the render starts its encoder at Begin,
  // when the piece's tags are known.
  std::optional<WavWriter> encoderWriter;
  bool begun = false;
  // Opening at the first sound.
  std::string pendingName;
  Creator pendingCreate;
};

}  // namespace orvello
