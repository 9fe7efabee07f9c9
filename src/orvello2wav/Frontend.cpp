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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvello/playback/DeviceChooser.h"
#include "orvello/playback/Playback.h"
#include "orvello/midi/MidiFile.h"
#include "orvello/session/FanOutSink.h"
#include "orvello/session/MusicalTime.h"
#include "orvello/session/Session.h"
#include "orvello/session/TimePosition.h"
#include "orvello/session/TrackMix.h"
#include "orvello2wav/CheckReport.h"
#include "orvello2wav/CommandLine.h"
#include "orvello2wav/Duration.h"
#include "orvello2wav/FileWatcher.h"
#include "orvello2wav/PlaybackSink.h"
#include "orvello2wav/Repeats.h"
#include "orvello2wav/StatusLine.h"
#include "orvello2wav/EucJp.h"
#include "orvello2wav/InputText.h"
#include "orvello2wav/OutputFile.h"
#include "orvello2wav/OutputSet.h"
#include "orvello2wav/ProgressConsole.h"
#include "orvello2wav/TextCheck.h"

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

// The format's name as the console says it: "WAV", "FLAC".
std::string FormatLabel(OutputFormat::Kind kind) {
  std::string format(OutputFormat::Name(kind));
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return format;
}

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool Interrupted() { return Frontend::interruptSignal.load() != 0; }

// Descriptors a run has open besides its stems: the standard ones, the
// input, the mix, the watcher, the libraries'.
constexpr std::int64_t kOtherFiles = 32;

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
  // Laid out as help2man reads it for the manual page: "or:" lines of
  // usage, and a line "Heading:" that starts a section.
  return "Usage: orvello2wav [options] [input.orv | -]\n"
         "  or:  orvello2wav --check [options] [input.orv ...]\n"
         "Compiles an MML piece into a 16-bit stereo 44.1 kHz WAV, FLAC, Ogg Vorbis or\n"
         "MP3 file.\n"
         "\n"
         "  input.orv         the MML text (.orv or .mml); \"-\" or nothing reads\n"
         "                    standard input\n" +
         CommandLine::OptionsHelp() +
         "Tracks are numbered from 1, the first \";\"-part. An existing output file is\n"
         "kept as NAME~ (NAME.wav~, NAME.flac~...); a device or FIFO is written in place.\n"
         "\n"
         "Hear it while writing: orvello2wav --play --watch tune.orv\n"
         "plays the piece and, each time tune.orv is saved, compiles it again and\n"
         "plays the new version on from the bar and beat where it was. Ctrl-C stops.\n"
         "\n"
         "Exit status:\n"
         "  0    done\n"
         "  1    the input could not be read or is not text, the piece has more\n"
         "       voices than a render may make, the output could not be opened, a\n"
         "       write failed, the input cannot be watched, or no sound output opened\n"
         "       for --play\n"
         "  2    an unknown option, a bad value, more than one input to render, a\n"
         "       track or start time the piece does not have, or --stems for more\n"
         "       tracks than a render writes\n"
         "  3    --check found warnings\n"
         "  130  interrupted by SIGINT, 143 by SIGTERM (the file holds what was\n"
         "       recorded so far)\n"
         "  141  standard output was a pipe closed early (SIGPIPE)\n";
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

SessionOptions Frontend::sessionOptions(const CommandLine& cl) {
  SessionOptions options;
  // Playing renders ahead of the device on threads of its own; any other
  // run renders as fast as the machine allows, --fast or not (the samples
  // and the console lines are the same).
  options.renderAhead = cl.play;
  options.threads = cl.threads;
  options.interrupted = [] { return interruptSignal.load() != 0; };
  if (cl.solo) options.solo = cl.solo->numbers;
  if (cl.mute) options.mute = cl.mute->numbers;
  options.trackParts = cl.stems;
  // Playing a loop without --loops goes on until stopped, unless a fade is
  // asked for after the one pass or a span is repeated.
  options.fadeFrames = cl.fadeFrames.value_or(0);
  options.passes = cl.loops.value_or(cl.play && options.fadeFrames == 0 && !cl.repeat ? 0 : 1);
  return options;
}

void Frontend::compile(Session& session, const std::string& text) {
  session.Compile(text);
  // What the compiler had to leave out, with the log's date-time prefix.
  for (const std::string& line : session.Compiled().log) log.Println(line);
}

void Frontend::printWarnings(const CommandLine& cl, const std::string& inName,
                             const Piece& piece) {
  const auto& records = piece.warnings;
  if (records.empty()) return;
  // The compilers' form, which editors jump to: each line starts with the
  // name, so the lines go out without the log's date-time prefix.
  const std::string name = InputLabel(inName);
  log.Println("----------- Warnings -----------");
  err(toEUCJP(MWarning::Block(name, records, cl.lang.value_or(locale), piece.warningsNotStored)));
  log.Println("--------------------------------");
}

namespace {

// What reading a file's text came to: the text, or why there is none.
struct TextRead {
  enum class Outcome { Read, Refused, Unreadable, Interrupted };
  Outcome outcome = Outcome::Read;
  std::string why;
};

// Reads the text of the file open on fd, as the input and every file it
// includes are read: not a directory, not beyond InputText::MaxBytes, and
// (unless force) text by its first bytes, checked before the rest is read.
TextRead ReadText(int fd, bool force, std::string& text) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    return {TextRead::Outcome::Unreadable, "it is a directory"};
  }
  const auto tooLarge = [](const std::string& size) {
    return TextRead{TextRead::Outcome::Refused,
                    size + " of text; a piece may have at most " +
                        std::to_string(InputText::MaxBytes >> 20) + " MiB (" +
                        std::to_string(InputText::MaxBytes) + " bytes)"};
  };
  if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > InputText::MaxBytes) {
    return tooLarge(std::to_string(status.st_size) + " bytes");
  }
  InputText input(fd, Interrupted);
  // The first bytes tell a binary file before the rest of it is read.
  InputText::Stop stop = input.ReadHead(TextCheck::HeadBytes);
  if (stop == InputText::Stop::End) {
    if (const std::string what = TextCheck::NotText(input.Bytes()); !what.empty() && !force) {
      return {TextRead::Outcome::Refused, "not MML text (" + what + "); --force reads it anyway"};
    }
    stop = input.ReadRest();
  }
  switch (stop) {
    case InputText::Stop::End:
      break;
    case InputText::Stop::Error:
      return {TextRead::Outcome::Unreadable, input.Error()};
    case InputText::Stop::Interrupted:
      return {TextRead::Outcome::Interrupted, "interrupted"};
    case InputText::Stop::TooLarge:
      return tooLarge("more than " + std::to_string(InputText::MaxBytes >> 20) + " MiB");
  }
  text = input.TakeText();
  return {};
}

}  // namespace

int Frontend::readInput(const CommandLine& cl, const std::string& inName, std::string& text) {
  const std::string name = InputLabel(inName);
  // Each refusal is said on the log and kept for --check --json.
  const auto fail = [this](const std::string& why) {
    readFailure = why;
    log.Println(why);
    return ExitFailure;
  };
  Descriptor opened;
  int fd = standardInput;
  if (inName != "-") {
    // A FIFO's open waits for a writer; a signal ends the wait.
    opened.fd = ::open(inName.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.fd < 0 && errno == EINTR && Interrupted()) return interrupted("");
    if (opened.fd < 0) {
      return fail("open " + inName + ": " + std::strerror(errno));
    }
    fd = opened.fd;
  } else if (fd < 0) {
    return fail("cannot read " + name + ": standard input is closed");
  }
  inputFile = FileId::Of(fd);
  const TextRead read = ReadText(fd, cl.force, text);
  switch (read.outcome) {
    case TextRead::Outcome::Read:
      return 0;
    case TextRead::Outcome::Refused:
      return fail("refusing " + name + ": " + read.why);
    case TextRead::Outcome::Unreadable:
      return fail("cannot read " + name + ": " + read.why);
    case TextRead::Outcome::Interrupted:
      break;
  }
  return interrupted("");
}

IncludeFiles Frontend::includeFiles(const CommandLine& cl, const std::string& inName) {
  return IncludeFiles(inName, cl.includeDirs, [&cl](const std::string& path, std::string& text) {
    Descriptor opened;
    opened.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.fd < 0) return std::string(std::strerror(errno));
    const TextRead read = ReadText(opened.fd, cl.force, text);
    return read.outcome == TextRead::Outcome::Read ? std::string() : read.why;
  });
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
  std::string json;
  for (const std::string& inName : inputs) {
    std::string text;
    if (readInput(cl, inName, text) != 0) {
      failed = true;
      if (cl.json) json += (json.empty() ? "" : ",") + CheckReport::UnreadJson(InputLabel(inName), readFailure);
      continue;
    }
    IncludeFiles files = includeFiles(cl, inName);
    SessionOptions options = sessionOptions(cl);
    options.includes = files.Includes();
    Session session(options);
    compile(session, text);
    const Piece& piece = session.Compiled();
    warned = warned || !piece.warnings.empty();
    const CheckReport report(InputLabel(inName), piece);
    if (cl.json) {
      json += (json.empty() ? "" : ",") + report.Json();
      continue;
    }
    printWarnings(cl, inName, piece);
    // Each track's length as written, so that one a note short shows.
    for (const CheckReport::TrackLength& t : report.Tracks()) log.Println(report.TrackLine(t));
  }
  if (cl.json) out("{\"files\":[" + json + "]}\n");
  return failed ? ExitFailure : warned ? ExitWarnings : 0;
}

int Frontend::interrupted(const std::string& held) {
  const int sig = interruptSignal.load();
  log.Println(std::string("interrupted by ") + SignalName(sig) + (held.empty() ? "" : "; " + held));
  return ExitSignalBase + sig;
}

WavWriter Frontend::makeOutput(const std::string& name, Pass& pass, std::string& error) {
  std::optional<OutputPlace> place = OutputPlace::For(name, inputFile, pass.replace, error);
  if (!place) return WavWriter{};
  WavWriter writer = createOutput(place->Created(), error);
  if (!writer.Write) {
    // The old file is still there: the new one could not be made beside it.
    if (place->Created() != place->Target() && !pass.replace) {
      error = "cannot make a new " + name + " beside the old one: " + error;
    }
    place->Discard();
    return WavWriter{};
  }
  if (pass.replace) {
    pass.placed.push_back(std::move(*place));
  } else if (error = place->Commit(true); !error.empty()) {
    writer.Close();
    return WavWriter{};
  }
  return writer;
}

std::optional<WavWriter> Frontend::standardOutputWriter() {
  if (standardOutput < 0) {
    log.Println("cannot write to standard output: it is closed");
    return std::nullopt;
  }
  return WriterOn(::fcntl(standardOutput, F_DUPFD_CLOEXEC, 0));
}

std::optional<std::int64_t> Frontend::trimmedFrames(const CommandLine& cl,
                                                    const std::shared_ptr<const Piece>& piece,
                                                    const OutputFile::Setup& setup) {
  log.Println("trimming a stream: a render of its own finds its length first");
  SessionOptions options = sessionOptions(cl);
  options.renderAhead = false;
  options.trackParts = false;
  Session session(options);
  session.Use(piece);
  OutputFile measure(setup);
  SilentProgress none;
  OutputSet outputs(measure, none, cl.endFrame);
  const SessionResult result = session.Render(outputs);
  if (result.outcome == SessionOutcome::Interrupted) return std::nullopt;
  return measure.Frames();
}

bool Frontend::reportFailures(const CommandLine& cl, const OutputFile& mix,
                              const std::vector<std::unique_ptr<OutputFile>>& stems) {
  const auto held = [](const OutputFile& f) {
    return f.HeldFrames() > 0 ? "; it holds the first " + TimePosition::Format(f.HeldFrames())
                              : std::string("; it holds no audio");
  };
  bool failed = false;
  if (mix.Failed()) {
    const std::string where = cl.toStdout ? " on standard output" : " " + cl.OutputFileName();
    log.Println("the " + FormatLabel(cl.Format()) + " file" + where + " is incomplete: " +
                mix.Failure() + held(mix));
    failed = true;
  }
  for (std::size_t t = 1; t < stems.size(); ++t) {
    if (!stems[t] || !stems[t]->Failed()) continue;
    log.Println("the stem " + cl.StemFileName(static_cast<int>(t)) + " is incomplete: " +
                stems[t]->Failure() + held(*stems[t]));
    failed = true;
  }
  return failed;
}

std::string Frontend::stemsRefusal(const CommandLine& cl, std::int64_t tracks) {
  if (!cl.stems) return "";
  if (tracks > MaxStems) {
    return "the piece has " + std::to_string(tracks) + " tracks, more stems than the " +
           std::to_string(MaxStems) + " a render writes (each an open file, and about " +
           std::to_string(StemBytes >> 20) + " MiB while it is written)";
  }
  // Each stem is an open file: the soft limit on them is raised as far as
  // the hard one allows.
  const auto wanted = static_cast<rlim_t>(tracks + kOtherFiles);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
    files.rlim_cur = std::min(wanted, files.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted) {
      return "the piece has " + std::to_string(tracks) + " tracks, and this process may have " +
             std::to_string(files.rlim_cur) + " files open (ulimit -n)";
    }
  }
  return "";
}

int Frontend::render(const CommandLine& cl, Pass& pass) {
  std::string text;
  if (const int status = readInput(cl, cl.InName(), text); status != 0) return status;

  IncludeFiles files = includeFiles(cl, cl.InName());
  SessionOptions options = sessionOptions(cl);
  options.includes = files.Includes();
  Session session(options);
  compile(session, text);
  // A save of an included file is a save of the piece.
  if (pass.watcher != nullptr) pass.watcher->Also(files.LookedAt());
  const Piece& piece = session.Compiled();
  const MMLTempoMap tempo(piece.tracks[0].get());
  printWarnings(cl, cl.InName(), piece);
  if (piece.loop.Loops()) {
    log.Println("Total time", Duration::Loop(piece.loop, options.passes, options.fadeFrames,
                                             session.Plan().totalMSec));
  } else {
    log.Println("Total time", Duration::Format(piece.totalMSec));
    if (cl.loops || cl.fadeFrames) {
      log.Println("the piece has no loop marker '!': --loops and --fade leave it as written");
    }
  }

  // What needs the compiled piece is checked before any file is touched.
  const std::int64_t tracks = piece.MusicTracks();
  for (const auto& [name, list] : {std::pair{"--solo", &cl.solo}, std::pair{"--mute", &cl.mute},
                                   std::pair{"--drums", &cl.drums}}) {
    if (!*list) continue;
    if (const auto stray = TrackMix::Stray(tracks, (*list)->numbers)) {
      err(std::string("orvello2wav: ") + name + ": " + *stray + "\n");
      return ExitUsage;
    }
  }
  if (const std::string why = session.Refusal(); !why.empty()) {
    log.Println("refusing " + InputLabel(cl.InName()) + ": " + why);
    return ExitFailure;
  }
  if (const std::string why = stemsRefusal(cl, tracks); !why.empty()) {
    err("orvello2wav: --stems: " + why + "\n");
    return ExitUsage;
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

  if (cl.Format() == OutputFormat::Kind::Midi) return writeMidi(cl, pass, piece, tempo);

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
    // A new version plays on from the tick heard in the old one: where an
    // edit moved the tempo, that is another second of the new version.
    const std::int64_t playFrom =
        pass.playFromTick > 0 ? TimePosition::FrameAt(tempo.MSecAt(pass.playFromTick)) : 0;
    if (pass.playFromTick > 0) {
      log.Println("saved: playing again from", MusicalTime::At(playFrom, tempo));
    }
    playback =
        std::make_unique<Playback>(std::move(device), std::max(playFrom, cl.startFrame.value_or(0)));
    playback->stopRequested = [&pass] {
      if (interruptSignal.load() != 0) return true;
      if (pass.watcher == nullptr || !pass.watcher->Saved(0)) return false;
      pass.savedWhilePlaying = true;
      return true;
    };
  }

  OutputFile::Setup setup;
  setup.kind = cl.Format();
  setup.span.first = cl.startFrame.value_or(0);
  setup.span.end = cl.endFrame;
  setup.span.trim = cl.trim;
  setup.quality = cl.quality;
  setup.tags = {piece.title, piece.artist, piece.comment, std::nullopt};
  // A file marks the last pass as its loop, counted from the output's first
  // frame; trimming keeps all of it.
  if (const auto last = piece.loop.LastPass(options.passes); last && cl.WritesFile()) {
    if (last->start < setup.span.first ||
        (setup.span.end && last->start + last->frames > *setup.span.end)) {
      log.Println("no loop points: the span does not hold the whole last pass, " +
                  TimePosition::Format(last->start) + " to " +
                  TimePosition::Format(last->start + last->frames));
    } else {
      setup.tags.loop = PieceLoop::Region{last->start - setup.span.first, last->frames};
      setup.span.keep = setup.tags.loop->start + setup.tags.loop->frames;
    }
  }
  const auto creator = [this, &pass](const std::string& name, std::string& error) {
    return makeOutput(name, pass, error);
  };
  std::optional<WavWriter> stdoutWriter;
  if (cl.WritesFile() && cl.toStdout) {
    stdoutWriter = standardOutputWriter();
    if (!stdoutWriter) return ExitFailure;
    // A stream's WAV header comes first: with a trimmed tail its length is
    // found by a render before, so that nothing is held back.
    if (stdoutWriter->stream && cl.trim && setup.kind == OutputFormat::Kind::Wav) {
      setup.streamFrames = trimmedFrames(cl, session.Shared(), setup);
      if (!setup.streamFrames) return interrupted("");
    }
  }
  OutputFile mix(setup);
  if (stdoutWriter) {
    mix.Open(std::move(*stdoutWriter));
  } else if (cl.WritesFile() && !mix.Create(cl.OutputFileName(), creator)) {
    if (Interrupted()) return interrupted("");
    log.Println(mix.Failure());
    return ExitFailure;
  }
  // While playing, the position line shows the progress.
  ProgressConsole percentages(err);
  SilentProgress silent;
  SessionSink& progress = cl.play ? static_cast<SessionSink&>(silent) : percentages;
  OutputSet outputs(mix, progress, cl.endFrame);
  if (cl.stems) {
    OutputFile::Setup stemSetup = setup;
    // A track that never sounds gets no file.
    stemSetup.span.waitForSound = true;
    for (std::int64_t t = 1; t <= tracks; ++t) {
      auto stem = std::make_unique<OutputFile>(stemSetup);
      stem->CreateOnFirstSound(cl.StemFileName(static_cast<int>(t)), creator);
      outputs.AddStem(t, std::move(stem));
    }
  }

  StatusLine status(err, statusLine, piece.totalMSec,
                    [&tempo](std::int64_t msec) { return tempo.TickAt(static_cast<double>(msec)); });
  // What the playback plays again and again: the span with --repeat, else
  // a loop's passes.
  std::optional<Repeats> repeats;
  if (cl.repeat) {
    const std::int64_t first = cl.startFrame.value_or(0);
    const std::int64_t end = std::min(cl.endFrame.value_or(plan.finalFrames), plan.finalFrames);
    repeats = Repeats{first, end - first, 0, "repeat"};
  } else if (piece.loop.Loops()) {
    repeats = Repeats::Passes(piece.loop, options.passes);
  }
  std::optional<PlaybackSink> live;
  FanOutSink sinks;
  // Fed even when playing only: the mix, never opened then, still measures
  // the frames of its span for the peak line.
  sinks.Add(outputs);
  if (playback) sinks.Add(live.emplace(*playback, status, cl.endFrame, repeats, cl.repeat));
  const SessionResult result = session.Render(sinks);
  if (playback) {
    // The place in the piece, where a new version plays on from.
    const std::int64_t heard = playback->HeardFrame();
    pass.heardTick = MusicalTime::TickAt(repeats ? repeats->Fold(heard).frame : heard, tempo);
    if (!playback->Failure().empty()) log.Println(playback->Failure());
  }
  if (result.outcome == SessionOutcome::Capped) {
    log.Println("the piece is longer than a WAV file can hold; recording stops at " +
                std::to_string(result.frames * SessionPlan::BytesPerFrame) + " data bytes");
  }
  const bool failed = reportFailures(cl, mix, outputs.Stems());
  // A span that is complete stops the render early: the mix is done then too.
  if (!failed && (result.outcome == SessionOutcome::Complete || mix.Complete())) {
    // Where in the piece: a span's frames start at its first.
    log.Println(mix.Level().Summary([&](std::int64_t frame) {
      return MusicalTime::At(setup.span.first + frame, tempo);
    }));
  }
  // A stop request of the playback ends the run as stopped, not interrupted.
  if (result.outcome == SessionOutcome::Interrupted || interruptSignal.load() != 0) {
    return interrupted(!cl.WritesFile() ? ""
                       : pass.replace
                           ? "the partial render is discarded; " + cl.OutputFileName() +
                                 " stays as it was"
                           : "the file holds the " +
                                 std::to_string(mix.HeldFrames() * SessionPlan::BytesPerFrame) +
                                 " data bytes recorded so far");
  }
  if (failed) return ExitFailure;
  if (cl.trim) log.Println("trimmed: the output ends at", TimePosition::Format(mix.Frames()));
  for (std::int64_t t = 1; t < static_cast<std::int64_t>(outputs.Stems().size()); ++t) {
    const OutputFile& stem = *outputs.Stems()[static_cast<std::size_t>(t)];
    if (stem.Opened()) {
      log.Println("stem:", cl.StemFileName(static_cast<int>(t)));
    } else {
      log.Println("no stem for track " + std::to_string(t) + ": it never sounds");
    }
  }
  if (playback && !playback->Failure().empty()) return ExitFailure;
  return 0;
}

int Frontend::writeMidi(const CommandLine& cl, Pass& pass, const Piece& piece,
                        const MMLTempoMap& tempo) {
  const std::int64_t tracks = piece.MusicTracks();
  MidiOptions options;
  options.tracks = TrackMix::Mixed(tracks, cl.solo ? cl.solo->numbers : std::vector<int>{},
                                   cl.mute ? cl.mute->numbers : std::vector<int>{});
  if (cl.drums) options.drums = TrackMix::Mixed(tracks, cl.drums->numbers, {});
  // A span from the tick sounding at its start up to the first at or after
  // its end, and no longer than a WAV file holds, the bound of every format.
  const auto tickOf = [&tempo](std::int64_t frame, bool after) {
    const double msec = static_cast<double>(frame) * 1000.0 / SessionPlan::SampleRate;
    const std::int64_t tick = tempo.TickAt(msec);
    return after && tempo.MSecAt(tick) < msec ? tick + 1 : tick;
  };
  options.fromTick = tickOf(cl.startFrame.value_or(0), false);
  options.toTick =
      tickOf(std::min(cl.endFrame.value_or(SessionPlan::MaxFrames), SessionPlan::MaxFrames), true);
  options.trim = cl.trim;
  if (!cl.endFrame &&
      TimePosition::FrameAt(static_cast<double>(piece.totalMSec)) > SessionPlan::MaxFrames) {
    log.Println(
        "the piece is longer than a WAV file can hold, the bound of every format; the MIDI "
        "file stops at " +
        TimePosition::Format(SessionPlan::MaxFrames));
  }
  const MidiFile mix = MidiFile::Of(piece, options);
  for (const std::string& line : mix.leftOut) log.Println("not in the MIDI file: " + line);

  // Writes a file whole; false (and the reason logged) when it cannot.
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    WavWriter writer;
    if (cl.toStdout) {
      std::optional<WavWriter> onStdout = standardOutputWriter();
      if (!onStdout) return false;
      writer = std::move(*onStdout);
    } else {
      writer = makeOutput(name, pass, error);
    }
    if (writer.Write) error = writer.Write(bytes.data(), bytes.size());
    if (writer.Close) {
      const std::string closed = writer.Close();
      if (error.empty()) error = closed;
    }
    if (!error.empty()) log.Println("writing " + name + ": " + error);
    return error.empty();
  };
  const auto described = [](const MidiFile& f) {
    std::string list;
    for (const std::int64_t t : f.tracks) list += (list.empty() ? "" : ", ") + std::to_string(t);
    return std::to_string(f.notes) + " notes" +
           (f.tracks.empty() ? ""
                             : " of track" + std::string(f.tracks.size() > 1 ? "s " : " ") + list);
  };
  const std::string outName = cl.toStdout ? "standard output" : cl.OutputFileName();
  if (!write(outName, mix.bytes)) return Interrupted() ? interrupted("") : ExitFailure;
  log.Println("MIDI file:", outName + ", " + described(mix));
  if (!cl.stems) return 0;
  // Each track alone, as --solo N gives it; one that is never heard gets no file.
  for (std::int64_t t = 1; t <= tracks; ++t) {
    MidiOptions alone = options;
    alone.tracks.assign(static_cast<std::size_t>(tracks) + 1, false);
    alone.tracks[static_cast<std::size_t>(t)] = true;
    const MidiFile stem = MidiFile::Of(piece, alone);
    const std::string name = cl.StemFileName(static_cast<int>(t));
    if (stem.tracks.empty()) {
      log.Println("no stem for track " + std::to_string(t) + ": it never sounds");
    } else if (!write(name, stem.bytes)) {
      return ExitFailure;
    } else {
      log.Println("stem:", name + ", " + described(stem));
    }
  }
  return 0;
}

bool Frontend::Pass::Commit(bool keep, Logger& log) {
  bool ok = true;
  for (OutputPlace& place : placed) {
    if (!keep) {
      place.Discard();
    } else if (const std::string error = place.Commit(false); !error.empty()) {
      log.Println(error);
      ok = false;
    } else if (!place.InPlace()) {
      committed.push_back(place.Target());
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
    std::string error;
    const std::optional<OutputPlace> place =
        OutputPlace::For(cl.OutputFileName(), FileId::At(cl.InName()), true, error);
    if (!place) {
      log.Println(error);
      return ExitFailure;
    }
    const std::string backup = place->Target() + "~";
    if (!place->InPlace() && ::access(place->Target().c_str(), F_OK) == 0) {
      std::remove(backup.c_str());
      if (::link(place->Target().c_str(), backup.c_str()) != 0) {
        log.Println("keeping " + backup + ": " + std::strerror(errno));
      }
    }
  }
  std::int64_t from = 0;
  // The files the last render that was kept wrote: the stems a new version
  // has no more (fewer tracks, a track now silent) go with it.
  std::vector<std::string> written;
  for (;;) {
    Pass pass;
    pass.replace = cl.WritesFile();
    pass.playFromTick = from;
    pass.watcher = &watcher;
    const int status = render(cl, pass);
    // A render stopped by a save is not whole: the last output stays.
    const bool keep = status == 0 && !pass.savedWhilePlaying;
    const bool kept = pass.Commit(keep, log);
    if (keep && kept) {
      for (const std::string& old : written) {
        struct stat status {};
        const bool gone = std::find(pass.committed.begin(), pass.committed.end(), old) ==
                          pass.committed.end();
        if (gone && ::lstat(old.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
          std::remove(old.c_str());
        }
      }
      written = pass.committed;
    }
    if (status > ExitSignalBase) return status;
    if (keep && kept && cl.WritesFile()) log.Println("replaced", cl.OutputFileName());
    // Saved while playing: play the new version on from the same place.
    if (pass.savedWhilePlaying) {
      from = pass.heardTick;
      continue;
    }
    from = 0;
    log.Println("watching " + cl.InName() + ": save it to render again (Ctrl-C ends)");
    if (!watcher.WaitForSave(stop)) return interrupted("");
    log.Println("saved:", cl.InName());
  }
}

}  // namespace orvello
