// The program's run: options, input, outputs and the session.
#include "orvello2wav/Frontend.h"

#include <csignal>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "orvello/playback/DeviceChooser.h"
#include "orvello/playback/Playback.h"
#include "orvello/session/FanOutSink.h"
#include "orvello/session/Session.h"
#include "orvello/session/TrackMix.h"
#include "orvello2wav/CommandLine.h"
#include "orvello2wav/Duration.h"
#include "orvello2wav/FileWatcher.h"
#include "orvello2wav/PlaybackSink.h"
#include "orvello2wav/StatusLine.h"
#include "orvello2wav/EucJp.h"
#include "orvello2wav/LineReader.h"
#include "orvello2wav/OutputFile.h"
#include "orvello2wav/OutputSet.h"
#include "orvello2wav/ProgressConsole.h"
#include "orvello2wav/TextCheck.h"
#include "orvello2wav/TimePosition.h"

namespace orvello {

std::atomic<int> Frontend::interruptSignal{0};

namespace {

extern "C" void OnInterrupt(int sig) { Frontend::interruptSignal.store(sig); }

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

// Stands in for the percentages while the position line shows the progress.
class SilentProgress : public SessionSink {
 public:
  bool Block(const PcmBlock&) override { return true; }
};

// An input as the console names it.
std::string InputLabel(const std::string& inName) { return inName == "-" ? "<stdin>" : inName; }

struct InputCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

Frontend::Frontend(Sink o, Sink e, const char* lang)
    : out(std::move(o)), err(e), log(e), useEucJP(EucJp::Wanted(lang)) {}

void Frontend::InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::string Frontend::HelpText() {
  return "Usage: orvello2wav [options] [input.orv | -]\n"
         "       orvello2wav --check [input.orv ...]\n"
         "Compiles an MML piece into a 16-bit stereo 44.1 kHz WAV, FLAC, Ogg Vorbis or\n"
         "MP3 file.\n"
         "\n"
         "  input.orv         the MML text (.orv or .mml); \"-\" or nothing reads\n"
         "                    standard input\n" +
         CommandLine::OptionsHelp() +
         "Tracks are numbered from 1, the first \";\"-part. An existing output file is\n"
         "kept as NAME~ (NAME.wav~, NAME.flac~...).\n"
         "\n"
         "Hear it while writing: orvello2wav --play --watch tune.orv\n"
         "plays the piece and, each time tune.orv is saved, compiles it again and\n"
         "plays the new version on from where it was. Ctrl-C stops.\n"
         "\n"
         "Exit status: 0 done; 1 the input could not be read or is not text, the output\n"
         "could not be opened, a write failed, the render stalled, the input cannot be\n"
         "watched, or no sound output opened for --play; 2 an unknown option, a bad\n"
         "value, or a track or start time the piece does not have; 3 --check found\n"
         "warnings; 130 / 143 interrupted by SIGINT / SIGTERM (the file holds what was\n"
         "recorded so far).\n";
}

std::string Frontend::toEUCJP(const std::string& text) {
  if (!useEucJP) return text;
  std::string converted;
  std::string error;
  if (!EucJp::Convert(text, converted, error)) {
    log.Println(error);
    return text;
  }
  return converted;
}

SessionOptions Frontend::sessionOptions(const CommandLine& cl, std::int64_t playFrom) {
  SessionOptions options;
  // --fast: the same steps on virtual time, run on this thread. A span, or
  // playback from a position, is rendered from the beginning, as fast as
  // that goes (playback is paced by the device from its first frame on);
  // so is --check, which renders nothing.
  const bool span = cl.startFrame || cl.endFrame || playFrom > 0;
  options.mode = cl.fast || span || cl.check ? SessionMode::Offline : SessionMode::Paced;
  options.threads = cl.threads;
  options.interrupted = [] { return interruptSignal.load() != 0; };
  // The engine's log lines carry the date-time prefix too.
  options.log = [this](const std::string& line) { log.Println(line); };
  if (cl.solo) options.solo = cl.solo->numbers;
  if (cl.mute) options.mute = cl.mute->numbers;
  options.trackParts = cl.stems;
  return options;
}

void Frontend::printWarnings(const CommandLine& cl, const std::string& inName,
                             const Orvello& player) {
  const auto& records = player.WarningRecords();
  if (records.empty()) return;
  // The compilers' form, which editors jump to: each line starts with the
  // name, so the lines go out without the log's date-time prefix.
  const std::string name = InputLabel(inName);
  log.Println("----------- Warnings -----------");
  err(toEUCJP(
      MWarning::Block(name, records, cl.lang.value_or(locale), player.WarningsNotStored())));
  log.Println("--------------------------------");
}

int Frontend::readInput(const CommandLine& cl, const std::string& inName, std::string& text) {
  const std::string name = InputLabel(inName);
  std::unique_ptr<std::FILE, InputCloser> opened;
  std::FILE* input = standardInput;
  if (inName != "-") {
    opened.reset(std::fopen(inName.c_str(), "rb"));
    if (!opened) {
      log.Println("open " + inName + ": " + std::strerror(errno));
      return ExitFailure;
    }
    input = opened.get();
  }
  struct stat status {};
  if (fstat(fileno(input), &status) == 0 && S_ISDIR(status.st_mode)) {
    log.Println("cannot read " + name + ": it is a directory");
    return ExitFailure;
  }
  std::string error;
  std::string head;
  text = LineReader::ReadAll(input, error, &head);
  if (LineReader::IsReadError(error)) {
    log.Println("cannot read " + name + ": " +
                error.substr(std::string(LineReader::ReadErrorPrefix).size()));
    return ExitFailure;
  }
  if (const std::string what = TextCheck::NotText(head); !what.empty() && !cl.force) {
    log.Println("refusing " + name + ": not MML text (" + what + "); --force reads it anyway");
    return ExitFailure;
  }
  if (!error.empty()) log.Println(error);
  return 0;
}

int Frontend::Run(const std::vector<std::string>& args) {
  const CommandLine cl = CommandLine::Parse(args);
  if (cl.help) {
    out(HelpText());
    return 0;
  }
  if (cl.version) {
    out(std::string("orvello2wav ") + Version + "\n");
    return 0;
  }
  if (!cl.error.empty()) {
    err("orvello2wav: " + cl.error + "\n");
    return ExitUsage;
  }
  // Everything about the input is settled before anything is written.
  if (cl.check) return check(cl);
  log.Println("inName:", cl.InName());
  log.Println("outName:", !cl.WritesFile() ? "(none: playing only)"
                          : cl.toStdout    ? "-"
                                           : cl.OutputFileName());
  if (cl.watch) return watch(cl);
  Pass pass;
  return render(cl, pass);
}

int Frontend::check(const CommandLine& cl) {
  // Every input is checked, one after another; the worst outcome decides.
  bool failed = false;
  bool warned = false;
  const std::vector<std::string> inputs =
      cl.inputs.empty() ? std::vector<std::string>{cl.InName()} : cl.inputs;
  for (const std::string& inName : inputs) {
    std::string text;
    if (readInput(cl, inName, text) != 0) {
      failed = true;
      continue;
    }
    Session session(sessionOptions(cl));
    session.Compile(text);
    printWarnings(cl, inName, session.Player());
    warned = warned || !session.Player().WarningRecords().empty();
  }
  return failed ? ExitFailure : warned ? ExitWarnings : 0;
}

int Frontend::interrupted(const std::string& held) {
  const int sig = interruptSignal.load();
  log.Println(std::string("interrupted by ") + SignalName(sig) + (held.empty() ? "" : "; " + held));
  return ExitSignalBase + sig;
}

int Frontend::render(const CommandLine& cl, Pass& pass) {
  const std::string outName = cl.toStdout ? "-" : cl.OutputFileName();
  std::string text;
  if (const int status = readInput(cl, cl.InName(), text); status != 0) return status;

  Session session(sessionOptions(cl, pass.playFrom));

  OutputFile::Setup setup;
  setup.kind = cl.Format();
  setup.span.first = cl.startFrame.value_or(0);
  setup.span.end = cl.endFrame;
  setup.span.trim = cl.trim;
  setup.quality = cl.quality;
  OutputFile mix(log, setup);
  const auto createMix = [&] {
    if (!cl.WritesFile()) return true;
    return cl.toStdout ? mix.Stream(WavWriterOnDescriptor(standardOutput))
                       : mix.Create(pass.Place(outName), createOutput);
  };
  // The output is made before compiling, unless options that only the
  // compiled piece can check must pass first: a refusal touches no file.
  const bool checkFirst = cl.solo || cl.mute || cl.startFrame;
  if (!checkFirst && !createMix()) return ExitFailure;

  session.Compile(text);
  const Orvello& player = session.Player();
  printWarnings(cl, cl.InName(), player);
  log.Println("Total time", Duration::Format(player.TotalMSec()));

  // What needs the compiled piece is checked before any file is touched.
  const std::int64_t tracks = player.MusicTracks();
  for (const auto& [name, list] : {std::pair{"--solo", &cl.solo}, std::pair{"--mute", &cl.mute}}) {
    if (!*list) continue;
    if (const auto stray = TrackMix::Stray(tracks, (*list)->numbers)) {
      err(std::string("orvello2wav: ") + name + ": track " + std::to_string(*stray) +
          " is past the last track (the piece has " + std::to_string(tracks) + ")\n");
      return ExitUsage;
    }
  }
  const SessionPlan plan = session.Plan();
  if (cl.startFrame && *cl.startFrame >= plan.finalFrames) {
    err("orvello2wav: --start " + TimePosition::Format(*cl.startFrame) +
        " is past the end of the render (" + TimePosition::Format(plan.finalFrames) + ")\n");
    return ExitUsage;
  }
  if (cl.endFrame && *cl.endFrame > plan.finalFrames) {
    log.Println("--end " + TimePosition::Format(*cl.endFrame) + " is past the end of the render; " +
                "the output stops there, at " + TimePosition::Format(plan.finalFrames));
  }

  // The sound output is opened once the piece is known to be playable.
  std::unique_ptr<Playback> playback;
  if (cl.play) {
    std::string error;
    std::unique_ptr<AudioOutput> device = DeviceChooser::Open(cl.device.value_or(""), error);
    if (!device) {
      log.Println(error);
      return ExitFailure;
    }
    log.Println("playing on", device->Name());
    playback = std::make_unique<Playback>(std::move(device),
                                          std::max(pass.playFrom, cl.startFrame.value_or(0)));
    playback->stopRequested = [&pass] {
      if (interruptSignal.load() != 0) return true;
      if (pass.watcher == nullptr || !pass.watcher->Saved(0)) return false;
      pass.savedWhilePlaying = true;
      return true;
    };
  }

  if (checkFirst && !createMix()) return ExitFailure;
  const SoundFileEncoder::Tags tags{player.MetaTitle(), player.MetaArtist(), player.MetaComment()};
  mix.SetTags(tags);
  // While playing, the position line shows the progress.
  ProgressConsole percentages(err);
  SilentProgress silent;
  SessionSink& progress = cl.play ? static_cast<SessionSink&>(silent) : percentages;
  OutputSet outputs(mix, progress, cl.endFrame);
  if (cl.stems) {
    OutputFile::Setup stemSetup = setup;
    stemSetup.tags = tags;
    // A track that never sounds gets no file.
    stemSetup.span.waitForSound = true;
    for (std::int64_t t = 1; t <= tracks; ++t) {
      auto stem = std::make_unique<OutputFile>(log, stemSetup);
      stem->CreateOnFirstSound(pass.Place(cl.StemFileName(static_cast<int>(t))), createOutput);
      outputs.AddStem(t, std::move(stem));
    }
  }

  StatusLine status(err, statusLine, player.TotalMSec());
  std::optional<PlaybackSink> live;
  FanOutSink sinks;
  // Fed even when playing only: the mix, never opened then, still measures
  // the frames of its span for the peak line.
  sinks.Add(outputs);
  if (playback) sinks.Add(live.emplace(*playback, status, cl.endFrame));
  const SessionResult result = session.Render(sinks);
  if (playback) {
    pass.heardFrame = playback->HeardFrame();
    if (!playback->Failure().empty()) log.Println(playback->Failure());
  }
  // A span that is complete stops the render early: the mix is done then too.
  if (result.outcome == SessionOutcome::Complete || mix.Complete()) {
    log.Println(mix.Level().Summary());
  }
  const std::string held = !cl.WritesFile()
                               ? ""
                               : "the file holds the " +
                                     std::to_string(mix.Frames() * SessionPlan::BytesPerFrame) +
                                     " data bytes recorded so far";
  // A stop request of the playback ends the run as stopped, not interrupted.
  if (result.outcome == SessionOutcome::Interrupted || interruptSignal.load() != 0) {
    return interrupted(held);
  }
  if (result.outcome == SessionOutcome::Stalled) {
    log.Println("the sequencer stopped delivering samples; " + held);
    return ExitFailure;
  }
  if (cl.trim) log.Println("trimmed: the output ends at", TimePosition::Format(mix.Frames()));
  bool failed = false;
  if (!mix.Failure().empty()) {
    std::string format(OutputFormat::Name(setup.kind));
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    log.Println("the " + format + " file is incomplete: " + mix.Failure());
    failed = true;
  }
  for (std::int64_t t = 1; t < static_cast<std::int64_t>(outputs.Stems().size()); ++t) {
    const OutputFile& stem = *outputs.Stems()[static_cast<std::size_t>(t)];
    const std::string name = cl.StemFileName(static_cast<int>(t));
    if (!stem.Failure().empty()) {
      log.Println("the stem " + name + " is incomplete: " + stem.Failure());
      failed = true;
    } else if (stem.Opened()) {
      log.Println("stem:", name);
    } else {
      log.Println("no stem for track " + std::to_string(t) + ": it never sounds");
    }
  }
  if (playback && !playback->Failure().empty()) failed = true;
  if (failed) return ExitFailure;
  return 0;
}

std::string Frontend::Pass::Place(const std::string& path) {
  if (!replace) return path;
  const std::filesystem::path final(path);
  const std::filesystem::path temporary =
      final.parent_path() / ("." + final.filename().string() + ".partial");
  placed.emplace_back(path, temporary.string());
  return temporary.string();
}

bool Frontend::Pass::Commit(bool keep, Logger& log) {
  bool ok = true;
  for (const auto& [final, temporary] : placed) {
    if (!keep) {
      std::remove(temporary.c_str());
    } else if (std::rename(temporary.c_str(), final.c_str()) != 0) {
      log.Println("replacing " + final + ": " + std::strerror(errno));
      std::remove(temporary.c_str());
      ok = false;
    }
  }
  placed.clear();
  return ok;
}

int Frontend::watch(const CommandLine& cl) {
  FileWatcher watcher(cl.InName());
  if (!watcher.Failure().empty()) {
    log.Println(watcher.Failure());
    return ExitFailure;
  }
  const auto stop = [] { return interruptSignal.load() != 0; };
  // The file a watch replaces is kept as NAME~ once, as a plain run keeps
  // it; it stays in place until the first new one is renamed over it.
  if (cl.WritesFile()) {
    const std::string outName = cl.OutputFileName();
    const std::string backup = outName + "~";
    if (::access(outName.c_str(), F_OK) == 0) {
      std::remove(backup.c_str());
      if (::link(outName.c_str(), backup.c_str()) != 0) {
        log.Println("keeping " + backup + ": " + std::strerror(errno));
      }
    }
  }
  std::int64_t from = 0;
  for (;;) {
    Pass pass;
    pass.replace = cl.WritesFile();
    pass.playFrom = from;
    pass.watcher = &watcher;
    const int status = render(cl, pass);
    // A render stopped by a save is not whole: the last output stays.
    const bool kept = pass.Commit(status == 0 && !pass.savedWhilePlaying, log);
    if (status > ExitSignalBase) return status;
    if (status == 0 && kept && cl.WritesFile() && !pass.savedWhilePlaying) {
      log.Println("replaced", cl.OutputFileName());
    }
    // Saved while playing: play the new version on from the same place.
    if (pass.savedWhilePlaying) {
      from = pass.heardFrame;
      log.Println("saved: playing again from", TimePosition::Format(from));
      continue;
    }
    from = 0;
    log.Println("watching " + cl.InName() + ": save it to render again (Ctrl-C ends)");
    if (!watcher.WaitForSave(stop)) return interrupted("");
    log.Println("saved:", cl.InName());
  }
}


}  // namespace orvello
