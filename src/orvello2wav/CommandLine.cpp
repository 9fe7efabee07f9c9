// Scanning the arguments and naming the output.
#include "orvello2wav/CommandLine.h"

#include <sys/stat.h>

#include <charconv>

#include "orvello/session/TimePosition.h"
#include "orvello2wav/SoundFileEncoder.h"

namespace orvello {

namespace {

// Reads the arguments through one table of options, then answers which format and file names they
// lead to. Parse looks each option up in the table and lets its take store the value; OptionsHelp
// prints the same table, so a new option is one new entry. Only when every argument was accepted
// does Parse check the combinations. WritesFile, Format and OutputIsDevice work their answers out
// from the fields on each call, and the name functions build on them. The first error found is the
// one kept.
std::string WithoutTail(const std::string& s, const std::string& tail) {
  return OutputFormat::EndsWithNoCase(s, tail) ? s.substr(0, s.size() - tail.size()) : s;
}

// The input extensions a default output name replaces.
constexpr const char* kPieceExtensions[] = {".orv", ".mml"};

// Worded to follow "needs" in Parse's message, as in "--solo needs a list of tracks such as
// 1,3-4".
constexpr const char* kTracksWanted = "a list of tracks such as 1,3-4";
constexpr const char* kTimeWanted = "a time such as 12.5 or 1:02.5";

// The take of an option whose value is a track list, into the given field.
auto TakeTracks(std::optional<TrackList> CommandLine::*field) {
  // The lambda holds a pointer to the member, so one function serves --solo, --mute and --drums.
  // Given twice, an option replaces its earlier list.
  return [field](CommandLine& c, const std::string& v, std::string& error) {
    c.*field = TrackList::Parse(v, error);
    return (c.*field).has_value();
  };
}

// The take of an option whose value is a whole number from 1 to most (what
// it counts named in the message) into the given field.
template <typename Field>
auto TakeCount(Field CommandLine::*field, std::int64_t most, const char* what) {
  return [field, most, what](CommandLine& c, const std::string& v, std::string& error) {
    std::int64_t n = 0;
    const char* end = v.data() + v.size();
    // from_chars skips no spaces and takes no plus sign. The test of at refuses text after the
    // number, such as "3x", ec reports a number too large for 64 bits, and a negative one parses
    // but falls below 1.
    const auto [at, ec] = std::from_chars(v.data(), end, n);
    if (ec != std::errc() || at != end || n < 1 || n > most) {
      error = "\"" + v + "\" is not a number of " + what + " from 1 to " + std::to_string(most);
      return false;
    }
    // Reached only with a valid number, so a refused value leaves the field as it was.
    c.*field = n;
    return true;
  };
}

// The take of an option whose value is a time, as a frame, into the given field.
auto TakeTime(std::optional<std::int64_t> CommandLine::*field) {
  return [field](CommandLine& c, const std::string& v, std::string& error) {
    // An empty result means the text was refused; the parser has then put the reason in error.
    c.*field = TimePosition::ParseFrames(v, error);
    return (c.*field).has_value();
  };
}

}  // namespace

// The options, in the order --help lists them. A flag's take gets an empty
// value.
const std::vector<CommandLine::Option>& CommandLine::Options() {
  using V = const std::string&;
  // Built once, on the first call, and kept for the rest of the process, so the pointers Find
  // returns stay valid. Each entry holds the names, the value's placeholder, what a missing value
  // is called, the help and the take. An empty placeholder marks a flag, whose take returns its
  // assignment, true, as success.
  static const std::vector<Option> options = {
      {{"-o", "--out"}, "NAME", "a file name",
       "write NAME, adding the format's extension unless NAME ends\n"
       "with it or is a device (/dev/null); else input.orv gives\n"
       "input.wav (input.flac...), standard input out.wav",
       [](CommandLine& c, V v, std::string&) {
         // A second -o replaces the first, while inputs and include folders add up.
         c.outName = v;
         return true;
       }},
      {{"--"}, "NAME", "the input's name",
       "take NAME as the input even if it begins with \"-\"",
       [](CommandLine& c, V v, std::string&) {
         // The option has a value, so Parse hands it the next argument whatever that looks like:
         // "-- -song.orv" names the input -song.orv. Arguments after that one are read as options
         // again.
         c.inputs.push_back(v);
         return true;
       }},
      {{"--fast"}, "", "", "kept for scripts: every run renders as fast as it can",
       [](CommandLine&, V, std::string&) { return true; }},
      {{"--stdout"}, "", "", "write the output to standard output instead of a file",
       [](CommandLine& c, V, std::string&) { return c.toStdout = true; }},
      {{"--format"}, "FORMAT", "a format (wav, flac, ogg, mp3 or mid)",
       "wav, flac, ogg (Vorbis), mp3 or mid (a MIDI file of the\n"
       "notes, no sound rendered); by default the -o name's\n"
       "extension (.wav, .flac, .ogg, .mp3, .mid) chooses, else\n"
       "WAV; --stdout writes WAV unless --format says otherwise",
       [](CommandLine& c, V v, std::string& error) {
         c.format = OutputFormat::Named(v);
         // The message lists the names from OutputFormat, so it follows a change there.
         if (!c.format) error = "\"" + v + "\" is not a format (" + OutputFormat::NameList() + ")";
         return c.format.has_value();
       }},
      {{"--quality"}, "Q", "a quality from 0 to 10",
       "Ogg and MP3: 0 (smallest file) to 10 (best sound); by\n"
       "default 4 for Ogg (Vorbis -q 4), 6 for MP3 (LAME -V 4)",
       [](CommandLine& c, V v, std::string& error) {
         int q = 0;
         const char* end = v.data() + v.size();
         const auto [at, ec] = std::from_chars(v.data(), end, q);
         // The limits come from the encoder, but the message and the help spell out 0 to 10; a
         // changed range needs all of them.
         if (ec != std::errc() || at != end || q < SoundFileEncoder::MinQuality ||
             q > SoundFileEncoder::MaxQuality) {
           error = "\"" + v + "\" is not a quality from 0 to 10";
           return false;
         }
         c.quality = q;
         return true;
       }},
      {{"--solo"}, "TRACKS", kTracksWanted,
       "mix only these tracks (a list such as 1,3-4); the others\n"
       "still render, for pipes and sync",
       TakeTracks(&CommandLine::solo)},
      {{"--mute"}, "TRACKS", kTracksWanted, "leave these tracks out of the mix (they still render)",
       TakeTracks(&CommandLine::mute)},
      {{"--drums"}, "TRACKS", kTracksWanted,
       "MIDI: put these tracks on channel 10, General MIDI's drums\n"
       "(others follow their number, 10 passed over)",
       TakeTracks(&CommandLine::drums)},
      {{"--stems"}, "", "", "also write each track that sounds alone, NAME.trackN.EXT,\n"
       "each what --solo N gives, from the same render",
       [](CommandLine& c, V, std::string&) { return c.stems = true; }},
      {{"--start"}, "TIME", kTimeWanted,
       "begin the output at TIME: seconds (12.5) or m:ss.s (1:02.5);\n"
       "the piece renders from its beginning",
       TakeTime(&CommandLine::startFrame)},
      {{"--end"}, "TIME", kTimeWanted, "end the output at TIME (the frame at TIME is the first\nleft out)",
       TakeTime(&CommandLine::endFrame)},
      {{"--trim"}, "", "", "end the output at its last sounding frame",
       [](CommandLine& c, V, std::string&) { return c.trim = true; }},
      {{"--loops"}, "N", "a number of passes (1 to 100000)",
       "a piece with a loop marker (!): play its loop N times\n"
       "(default 1; --play without it loops until Ctrl-C), then the\n"
       "tails or --fade; the file marks the last pass as its loop",
       TakeCount(&CommandLine::loops, MaxLoops, "passes")},
      {{"--fade"}, "TIME", kTimeWanted,
       "after the loops, fade the music out to silence over TIME\n"
       "while it goes on (default 0: the notes' own release)",
       TakeTime(&CommandLine::fadeFrames)},
      {{"--threads"}, "N", "a number of threads (1 to 1024)",
       "render the tracks on N threads (1 to 1024); by default on\n"
       "every core this process may use where the tracks share the\n"
       "work; the output is the same for any N",
       TakeCount(&CommandLine::threads, MaxThreads, "threads")},
      {{"--check"}, "", "",
       "compile only and print the warnings and each track's length;\n"
       "write nothing; any number of inputs (status 0 without\n"
       "warnings, 3 with any)",
       [](CommandLine& c, V, std::string&) { return c.check = true; }},
      {{"--json"}, "", "",
       "with --check: print the warnings and track lengths as one\n"
       "JSON document on standard output, for editors and scripts",
       [](CommandLine& c, V, std::string&) { return c.json = true; }},
      {{"--force"}, "", "", "read an input that does not look like text (a NUL byte,\na WAV...)",
       [](CommandLine& c, V, std::string&) { return c.force = true; }},
      {{"-I", "--include-dir"}, "DIR", "a folder",
       "look for the files of #INCLUDE lines in DIR after the folder\n"
       "of the file that includes them; any number, in this order",
       [](CommandLine& c, V v, std::string&) {
         // Kept in the order given, which is the order of the search.
         c.includeDirs.push_back(v);
         return true;
       }},
      {{"--lang"}, "LANG", "ja or en", "warnings in Japanese (ja) or English (en); otherwise\n"
       "Japanese where the locale names it (LC_ALL, LC_MESSAGES,\n"
       "LANG: ja..., EUC-JP), else English",
       [](CommandLine& c, V v, std::string& error) {
         // An unknown name leaves lang empty, which makes the take fail.
         c.lang = MWarning::Named(v);
         if (!c.lang) error = "\"" + v + "\" is not a language (ja or en)";
         return c.lang.has_value();
       }},
      {{"--play"}, "", "",
       "play the piece as it renders (PulseAudio, else ALSA);\n"
       "nothing is written unless -o or --stdout says where",
       [](CommandLine& c, V, std::string&) { return c.play = true; }},
      {{"--device"}, "NAME", "a sound device",
       "play on NAME: a PulseAudio sink where a server answers,\n"
       "else an ALSA device; pulse:NAME or alsa:NAME for one alone",
       [](CommandLine& c, V v, std::string&) {
         c.device = v;
         return true;
       }},
      {{"--repeat"}, "", "",
       "with --play: play the span (--start to --end, or to the end)\n"
       "again and again until Ctrl-C, also across --watch saves",
       [](CommandLine& c, V, std::string&) { return c.repeat = true; }},
      {{"--watch"}, "", "",
       "after rendering, render again each time the input is saved\n"
       "(replacing the output whole; with --play, playing the new\n"
       "version on from where it was)",
       [](CommandLine& c, V, std::string&) { return c.watch = true; }},
      {{"-h", "--help"}, "", "", "show this text",
       [](CommandLine& c, V, std::string&) { return c.help = true; }},
      {{"--version"}, "", "", "show the version",
       [](CommandLine& c, V, std::string&) { return c.version = true; }},
  };
  return options;
}

std::string CommandLine::OptionsHelp() {
  // The column where the help texts begin; label and text lines are both aligned to it.
  constexpr std::size_t kColumn = 20;
  std::string out;
  for (const Option& o : Options()) {
    std::string label = "  ";
    for (std::size_t i = 0; i < o.names.size(); ++i) label += (i > 0 ? ", " : "") + o.names[i];
    if (!o.value.empty()) label += " " + o.value;
    // "  -o, --out NAME" has 16 characters and is padded with 4. A label of 20 or more, such as "
    // -I, --include-dir DIR" with 23, gets its own line so that it cannot run into the text.
    label += label.size() < kColumn ? std::string(kColumn - label.size(), ' ')
                                    : "\n" + std::string(kColumn, ' ');
    std::string text = o.help;
    // The search goes on at at + 1, inside the spaces just put in, so the same line break is not
    // found twice.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      text.insert(at + 1, std::string(kColumn, ' '));
    }
    out += label + text + "\n";
  }
  return out;
}

namespace {

// Only a whole name matches, with no abbreviations; null means the option is unknown.
const CommandLine::Option* Find(const std::string& name) {
  for (const CommandLine::Option& o : CommandLine::Options()) {
    for (const std::string& n : o.names) {
      if (n == name) return &o;
    }
  }
  return nullptr;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
  CommandLine c;
  // Keeps the first reason only. The scan still goes on, so a later flag such as --help is set
  // even after an error.
  const auto fail = [&c](const std::string& why) {
    if (c.error.empty()) c.error = why;
  };
  // The name is the one the user typed, long or short, so the message points at their own text.
  const auto take = [&](const std::string& name, const Option& option, const std::string& v) {
    std::string why;
    if (!option.take(c, v, why)) fail(name + ": " + why);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A name, "-" (standard input) included.
    if (a.empty() || a[0] != '-' || a == "-") {
      // An empty argument counts as an input name too, as a[0] must not be used to judge it.
      c.inputs.push_back(a);
      continue;
    }
    // "--name value" or "--name=value"; a value may begin with "-".
    const std::size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    // Without "=" eq is npos and substr gives the whole argument. Only the first "=" splits, so
    // --out=a=b has the value a=b. Short options are not split: -Idir is looked up whole and is
    // unknown.
    const std::string name = a.substr(0, eq);
    const Option* option = Find(name);
    if (option == nullptr) {
      fail("unknown option " + name + " (orvello2wav --help lists the options)");
    } else if (option->value.empty()) {
      // Even "--trim=" with nothing after it is refused.
      if (eq != std::string::npos) {
        fail(name + " takes no value");
      } else {
        take(name, *option, "");
      }
    } else if (eq != std::string::npos) {
      // An empty value after "=" is still a value; the take decides whether to accept it.
      take(name, *option, a.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      // Moving i past the value keeps the loop from reading it again as an option or an input.
      take(name, *option, args[++i]);
    } else {
      fail(name + " needs " + option->wants);
    }
  }
  // A refused value leaves its field unset, and the checks below could then complain about a
  // combination the user never asked for.
  if (!c.error.empty()) return c;
  // Only the first branch that applies gives a message, so the order decides which one the user
  // sees, and a later branch may count on the earlier ones having passed.
  if (c.inputs.size() > 1 && !c.check) {
    std::string names;
    for (const std::string& n : c.inputs) names += (names.empty() ? "" : ", ") + n;
    c.error = "one input is rendered at a time, not " + std::to_string(c.inputs.size()) + " (" +
              names + "); --check takes any number";
  } else if (c.json && !c.check) {
    c.error = "--json is the form of --check's report; add --check";
  } else if (c.startFrame && c.endFrame && *c.endFrame <= *c.startFrame) {
    // Equal times are refused as well: the frame at --end is the first left out, so the span would
    // be empty.
    c.error = "--end (" + TimePosition::Format(*c.endFrame) + ") must come after --start (" +
              TimePosition::Format(*c.startFrame) + ")";
  } else if (c.stems && c.toStdout) {
    c.error = "--stems writes one file per track and cannot go to --stdout";
  } else if (c.device && !c.play) {
    c.error = "--device chooses where --play plays; add --play";
  } else if (c.stems && !c.WritesFile()) {
    // With --play alone there is no output name to build the stems' names from. --stdout was ruled
    // out above, so -o is the only way left.
    c.error = "--stems with --play needs -o NAME for the files";
  } else if (c.stems && c.OutputIsDevice()) {
    // /dev/null, for one, has no extension to put the track number before and no folder fit for
    // more files.
    c.error = "--stems writes one file per track beside the output, and " + c.outName +
              " is a device";
  } else if (c.quality && c.Format() != OutputFormat::Kind::Ogg &&
             c.Format() != OutputFormat::Kind::Mp3) {
    // The reason follows the case: --play alone writes nothing, MIDI has no sound to encode, and
    // what remains is WAV or FLAC. The first test must come first, because Format answers WAV even
    // when nothing is written.
    c.error = "--quality sets the Ogg or MP3 encoder; " +
              std::string(!c.WritesFile()                            ? "nothing is written"
                          : c.Format() == OutputFormat::Kind::Midi ? "a MIDI file holds no sound"
                                                                   : "this output is lossless");
  } else if (c.drums && c.Format() != OutputFormat::Kind::Midi) {
    c.error = "--drums chooses MIDI channel 10 for tracks; the output is no MIDI file (-o NAME.mid "
              "or --format mid)";
  } else if ((c.loops || c.fadeFrames) && c.Format() == OutputFormat::Kind::Midi) {
    // With both options given, the message names only --loops.
    c.error = std::string(c.loops ? "--loops" : "--fade") +
              " shapes a render, and a MIDI file holds the music once, its loop marked";
  } else if (c.play && c.Format() == OutputFormat::Kind::Midi) {
    c.error = "--play plays the rendered sound, and a MIDI file is written without rendering: "
              "leave out one of them";
  } else if (c.repeat && !c.play) {
    c.error = "--repeat plays a span again and again; add --play";
  } else if (c.watch && c.InName() == "-") {
    // InName gives "-" also when no input was named, so this covers a bare --watch.
    c.error = "--watch needs an input file to watch, not standard input";
  } else if (c.watch && c.toStdout) {
    c.error = "--watch replaces the output file each time and cannot go to --stdout";
  }
  return c;
}

// Without --play there is always an output, by default under a name made from the input's. With
// --play there is one only if --stdout or -o asks for it.
bool CommandLine::WritesFile() const { return !play || toStdout || !outName.empty(); }

OutputFormat::Kind CommandLine::Format() const {
  // --format wins over the extension: -o song.flac --format mp3 is MP3, and OutputFileName then
  // makes it song.flac.mp3.
  if (format) return *format;
  // With --stdout the -o name has no say in the format.
  if (!toStdout && !outName.empty()) {
    // An extension that names no format falls through to WAV.
    if (const auto byName = OutputFormat::OfFileName(outName)) return *byName;
  }
  return OutputFormat::Kind::Wav;
}

const std::string& CommandLine::InName() const {
  // Static because the function returns a reference, which must not point to a local string.
  static const std::string standardInput = "-";
  return inputs.empty() ? standardInput : inputs.front();
}

bool CommandLine::OutputIsDevice() const {
  if (outName.empty()) return false;
  struct stat status {};
  // A name under /dev/ counts even if nothing exists there. Elsewhere it must exist and be neither
  // a regular file nor a folder, so a named pipe counts, while a file yet to be created does not.
  return outName.rfind("/dev/", 0) == 0 ||
         (::stat(outName.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
          !S_ISDIR(status.st_mode));
}

std::string CommandLine::OutputFileName() const {
  const std::string ext = OutputFormat::Extension(Format());
  if (!outName.empty()) {
    // A device must be opened under its exact name, so no extension is added.
    if (OutputIsDevice()) return outName;
    // The case of the ending is ignored and kept: song.WAV stays as it is, while song.v2 becomes
    // song.v2.wav.
    return OutputFormat::EndsWithNoCase(outName, ext) ? outName : outName + ext;
  }
  if (InName() == "-") return "out" + ext;
  std::string base = InName();
  // Each extension is tried once, in this order: song.mml.orv loses both and gives song.wav,
  // song.orv.mml loses only .mml, and tune.txt keeps its ending as tune.txt.wav. The folder stays
  // in the name, so the output lands beside the input.
  for (const char* piece : kPieceExtensions) base = WithoutTail(base, piece);
  return base + ext;
}

std::string CommandLine::StemFileName(int track) const {
  // Before the extension, as the output name writes it.
  const std::string name = OutputFileName();
  // Relies on the name ending in the extension, in whatever case. OutputFileName sees to that
  // except for a device, which Parse refuses together with --stems. For song.WAV and track 3 the
  // cut falls before .WAV and gives song.track3.WAV.
  const std::size_t at = name.size() - OutputFormat::Extension(Format()).size();
  return name.substr(0, at) + ".track" + std::to_string(track) + name.substr(at);
}

}  // namespace orvello
