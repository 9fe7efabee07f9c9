#include "orvello2wav/Frontend.h"

#include <csignal>
#include <cstring>
#include <cerrno>
#include <memory>

#include "orvello/session/FanOutSink.h"
#include "orvello/session/Session.h"
#include "orvello2wav/CommandLine.h"
#include "orvello2wav/Duration.h"
#include "orvello2wav/EucJp.h"
#include "orvello2wav/LineReader.h"
#include "orvello2wav/ProgressConsole.h"
#include "orvello2wav/WavRecorder.h"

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
         "Compiles an MML piece into a 16-bit stereo 44.1 kHz WAV file.\n"
         "\n"
         "  input.orv         the MML text; \"-\" or nothing reads standard input\n" +
         CommandLine::OptionsHelp() +
         "An existing output file is kept as NAME.wav~.\n"
         "\n"
         "Exit status: 0 done; 1 the input or output could not be opened, or a write\n"
         "failed; 2 an unknown option or a bad value; 130 / 143 interrupted by SIGINT /\n"
         "SIGTERM (the file holds what was recorded so far).\n";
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
  const std::string outName = cl.toStdout ? "-" : cl.OutputFileName();
  log.Println("inName:", cl.inName);
  log.Println("outName:", outName);

  // The input is opened first, so that a missing input leaves the output alone.
  std::unique_ptr<std::FILE, InputCloser> opened;
  std::FILE* input = standardInput;
  if (cl.inName != "-") {
    opened.reset(std::fopen(cl.inName.c_str(), "rb"));
    if (!opened) {
      log.Println("open " + cl.inName + ": " + std::strerror(errno));
      return ExitFailure;
    }
    input = opened.get();
  }

  WavRecorder recorder(log);
  if (cl.toStdout) {
    recorder.streaming = true;
    recorder.Open(WavWriterOnDescriptor(standardOutput));
  } else {
    std::rename(outName.c_str(), (outName + "~").c_str());  // no backup is fine too
    std::string error;
    WavWriter writer = createOutput(outName, error);
    if (!error.empty() || !writer.Write) {
      log.Println(error);
      return ExitFailure;
    }
    recorder.Open(std::move(writer));
    recorder.BeginRecord();
  }

  SessionOptions options;
  // --fast: the same steps on virtual time, run on this thread.
  options.mode = cl.fast ? SessionMode::Offline : SessionMode::Paced;
  options.interrupted = [] { return interruptSignal.load() != 0; };
  // The engine's log lines carry the date-time prefix too.
  options.log = [this](const std::string& line) { log.Println(line); };
  Session session(options);

  std::string readError;
  const std::string text = LineReader::ReadAll(input, readError);
  if (!readError.empty()) log.Println(readError);
  opened.reset();

  session.Compile(text);
  if (const std::string warnings = session.Player().Warnings(); !warnings.empty()) {
    log.Println("----------- Warnings -----------");
    log.Print(toEUCJP(warnings));
    log.Println("--------------------------------");
  }
  log.Println("Total time", Duration::Format(session.Player().TotalMSec()));

  ProgressConsole progress(err);
  FanOutSink sinks;
  sinks.Add(progress);
  sinks.Add(recorder);
  const SessionResult result = session.Render(sinks);
  const std::string held =
      "the file holds the " + std::to_string(recorder.writtenBytes) + " data bytes recorded so far";
  if (result.outcome == SessionOutcome::Interrupted) {
    const int sig = interruptSignal.load();
    log.Println(std::string("interrupted by ") + SignalName(sig) + "; " + held);
    return ExitSignalBase + sig;
  }
  if (result.outcome == SessionOutcome::Stalled) {
    log.Println("the sequencer stopped delivering samples; " + held);
    return ExitFailure;
  }
  if (!recorder.Failure().empty()) {
    log.Println("the WAV file is incomplete: " + recorder.Failure());
    return ExitFailure;
  }
  return 0;
}

}  // namespace orvello
