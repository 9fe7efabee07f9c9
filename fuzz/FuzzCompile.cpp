// libFuzzer target: arbitrary bytes as an MML piece, compiled only, as every
// front end compiles (a session, notes kept): the text passes, the
// interpreter and the conductor's tempo map, with no renderer and no samples,
// so that thousands of inputs a second reach the compiler.
// A crash, a sanitizer report, a leak or a slow input is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvello/mml/MML.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/session/Session.h"

namespace {
// 4 KiB of expanded text instead of the program's 4 MiB: a few bytes of
// nested repeats reach either bound (whose paths are the same), and at the
// program's bound one input takes seconds and hundreds of megabytes under
// the sanitizers; the compiler's paths are in the commands, not in how many
// times a repeat writes them out. The same holds for included text.
constexpr std::int64_t kExpandedTextLimit = orvello::MML::MaxExpandedText / 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvello;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SessionOptions options;
  options.expandedTextLimit = kExpandedTextLimit;
  options.includedTextLimit = kExpandedTextLimit;
  options.recordNotes = true;
  // Every include line reads the input itself under the name it gives, so
  // that includes nest, repeat and close cycles as the input says; a path
  // of five bytes is not found. The compiler asks for each name once.
  options.includes.read = [&text](const std::string& path, const std::string&) {
    MMLIncludedFile f;
    f.name = path;
    f.identity = path;
    if (path.size() != 5) {
      f.outcome = MMLIncludedFile::Outcome::Read;
      f.text = text;
    }
    return f;
  };
  Session session(options);
  session.Compile(text);
  const Piece* piece = &session.Compiled();
  // Every piece keeps its conductor, every track is closed by an event, and
  // every track has its voices and its place in the track order.
  if (piece->tracks.empty()) __builtin_trap();
  for (const auto& track : piece->tracks) {
    if (track->NumEvents() == 0) __builtin_trap();
  }
  if (piece->voices.size() != piece->tracks.size() || piece->order.size() != piece->tracks.size()) {
    __builtin_trap();
  }
  return 0;
}
