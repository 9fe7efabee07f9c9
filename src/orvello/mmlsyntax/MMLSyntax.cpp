// The command table and what is made from it: the guide's tables, names and signatures.
#include "orvello/mmlsyntax/MMLSyntax.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orvello {

namespace {

using S = MMLSyntax::Section;

// Every command once, in the order the guide's tables list them. The
// meanings and examples are the guide's own words (Markdown); the guide's
// tables are made from this (scripts/update-syntax) and a test holds them
// to it.
constexpr MMLSyntax::Command kCommands[] = {
    {S::Letter, "c", "d e f g a b", "", "length", "play a note (syntax above)", "`c d+ e- f4 g8. a4&8 b%24`"},
    {S::Letter, "r", "", "", "length", "rest; takes a length, `%` ticks and dots like a note", "`c r c r8.`"},
    {S::Letter, "o", "", "", "octave", "set the octave, 0 to 8 (default 4); `>` goes on below 0 (`o0 > c` is octave -1), and `o` without a number holds the octave to -2 to 8", "`o5 c`"},
    {S::Letter, "<", "", "", "", "one octave up (down after `#OCTAVE REVERSE`)", "`c < c`"},
    {S::Letter, ">", "", "", "", "one octave down (up after `#OCTAVE REVERSE`)", "`c > c`"},
    {S::Letter, "l", "", "", "length", "default note length, dots allowed (default 4)", "`l8 cdef l4. g`"},
    {S::Letter, "q", "", "", "gate", "gate: a note sounds for n/16 of its length (default 15)", "`q8 cdef`"},
    {S::Letter, "v", "", "", "velocity", "velocity 0 to 15 in coarse steps (the default velocity, 100, lies between `v11` and `v12`)", "`v10 c`"},
    {S::Letter, "(", "", "", "steps", "louder by n steps (default 1): steps of 8 after `v`, of 1 at the start and after `@v`; softer with `#VELOCITY REVERSE`", "`v10 c ( c (2 c`"},
    {S::Letter, ")", "", "", "steps", "softer by n steps, the same way; louder with `#VELOCITY REVERSE`", "`v10 c ) c )2 c`"},
    {S::Letter, "t", "", "", "tempo", "tempo in beats per minute, decimals allowed (default 120)", "`t92.5 c`"},
    {S::Letter, "x", "", "", "curve", "volume curve: 0 linear, 1 a 48 dB curve, 2 a 96 dB curve; applies from the next note", "`x1 c`"},
    {S::Letter, "ns", "", "", "semitones", "transpose all following notes by n semitones (sets it)", "`ns-2 c`"},
    {S::Letter, ";", "", "", "", "start the next track", "`c ; e`"},
    {S::Letter, "[", "", "", "", "start a chord: the notes up to `]` start together", "`[ceg]`"},
    {S::Letter, "]", "", "", "", "end a chord; the track goes on after its longest note", "`[c2eg] c`"},
    {S::Letter, "!", "", "", "", "loop marker: at its end the track goes on from here, again and again (see [Loops](#loops))", "`c4 ! d e f g`"},
    {S::Letter, "@", "", "", "form-variant", "a sound command (next section); `@` with a number selects a waveform", "`@2 c`"},
    {S::At, "@", "", "", "form-variant", "waveform n (0 to 14, see [Sound modules](#sound-modules)), `-` and a variant or wave slot", "`@0-1 c @6 c`"},
    {S::At, "@'", "", "", "vowel", "vowel formant: `@'a'`, `@'e'`, `@'i'`, `@'o'`, `@'u'`; `@''` turns it off", "`v10 @'a' c2 @'o' c2`"},
    {S::At, "@d", "", "", "cents", "detune in cents, may be negative", "`@d-15 c`"},
    {S::At, "@e", "", "", "env, attack, time, level, ..., release", "envelope: number (1 amplitude, 2 filter), attack, then time-level pairs, then release", "`@e1,10,30,80,20 c`"},
    {S::At, "@f", "", "", "type, amount, cut-off, resonance", "filter: type, envelope amount, cut-off, resonance", "`@f1,40,70,60 c`"},
    {S::At, "@i", "", "", "sensitivity, pipe", "phase-modulation input: sensitivity, pipe", "`@o1,0 c ; @i3,0 c`"},
    {S::At, "@l", "", "", "depth, period, waveform, delay, repeats, target", "LFO: depth, period, waveform, delay, repeats, target", "`@l30,48 c1`"},
    {S::At, "@mh", "", "", "waveform, speed, pitch depth, amplitude depth, pitch sensitivity, amplitude sensitivity", "FM hardware LFO: waveform, speed, pitch depth, amplitude depth, pitch sensitivity, amplitude sensitivity", "`@14 @mh2,200,30,0,4,0 c1`"},
    {S::At, "@n", "", "", "rate", "noise rate of the white noise (form 4), 0 to 127", "`@4 @n100 c`"},
    {S::At, "@ns", "", "", "semitones", "transpose by n more semitones (adds to it)", "`@ns2 c @ns-2 c`"},
    {S::At, "@o", "", "", "mode, pipe", "output: mode (0 mix, 1 overwrite pipe, 2 add to pipe), pipe 0 to 3", "`@o1,0 c`"},
    {S::At, "@p", "", "", "pan", "pan, 1 (left) to 127 (right), 64 centre", "`@p20 c @p108 c`"},
    {S::At, "@pl", "", "", "voices", "use up to n voices of the polyphony pragma on this track", "`@pl4 [ceg]`"},
    {S::At, "@q", "", "", "shortening", "gate shortening: every note ends 2 × n ticks early", "`@q4 c`"},
    {S::At, "@r", "", "", "sensitivity, pipe", "ring modulation: sensitivity, pipe", "`@o1,1 c ; @r4,1 c`"},
    {S::At, "@s", "", "", "mode, source", "sync: mode (1 send, 2 receive), source 0 to 3", "`@s1,0 c ; @s2,0 >c`"},
    {S::At, "@u", "", "", "mode, value", "MIDI-style portamento: `@u0` off, `@u1` on, `@u2,rate`, `@u3,note` start note", "`@u1 @u2,20 c >c`"},
    {S::At, "@v", "", "", "velocity", "velocity 0 to 127 in fine steps", "`@v90 c`"},
    {S::At, "@w", "", "", "width", "pulse width in percent (1 to 99); negative mixes noise into the low half; eighths on form 5", "`@w25 c @w-50 c`"},
    {S::At, "@x", "", "", "expression", "expression (channel volume) 0 to 127, default 127", "`@x100 c`"},
    {S::Tag, "#TITLE", "", "", "text", "title of the piece", "`#TITLE Morning Song`"},
    {S::Tag, "#ARTIST", "", "", "text", "composer or arranger", "`#ARTIST Ann Example`"},
    {S::Tag, "#COMMENT", "", "", "text", "a comment; several lines are joined", "`#COMMENT first take`"},
    {S::Tag, "#CODING", "", "", "text", "who wrote the MML", "`#CODING me`"},
    {S::Tag, "#PRAGMA", "", "", "text", "ignored (kept for other players)", "`#PRAGMA anything`"},
    {S::Tag, "#OCTAVE REVERSE", "", "", "", "swap `<` and `>`", "`#OCTAVE REVERSE`"},
    {S::Tag, "#VELOCITY REVERSE", "", "", "", "swap `(` and `)`", "`#VELOCITY REVERSE`"},
    {S::Tag, "#USING POLY", "", "", "voices, force", "voices for polyphonic tracks, optionally `force`", "`#USING POLY 4 force`"},
    {S::Tag, "#FMGAIN", "", "", "gain", "loudness of all FM voices in the piece: the default is about 90, 127 is 3 dB louder, 0 about 7 dB softer", "`#FMGAIN 100`"},
    {S::Tag, "#OPM@", "", "", "n{AL FB, operators, OPMASK WF LFRQ PMD AMD PMS AMS NE NFRQ}", "FM timbre n in OPM form (below)", "`#OPM@1{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0}`"},
    {S::Tag, "#OPN@", "", "", "n{AL FB, operators, OPMASK WF LFRQ PMD AMD PMS AMS NE NFRQ}", "FM timbre n in OPN form (below)", "`#OPN@2{4 5 31 5 0 0 0 23 1 1 3 0 20 10 3 7 8 0 1 1 3 0 31 3 0 0 0 25 1 1 7 0 31 12 3 7 10 2 1 1 7 0}`"},
    {S::Tag, "#WAV10", "", "", "n, digits", "Game Boy wave slot n: 32 hex digits, one 4-bit sample each", "`#WAV10 1,0123456789abcdeffedcba9876543210`"},
    {S::Tag, "#WAV13", "", "", "n, digits", "user wave slot n: pairs of hex digits, one 8-bit sample each", "`#WAV13 1,80c0ff c08000 4000`"},
    {S::Tag, "#WAV9", "", "", "n, start, loop, data", "DPCM slot n: start value 0-127, loop 0 or 1, Base64 bits", "`#WAV9 1,64,0,////AAAA////AAAA`"},
    {S::Tag, "#INCLUDE", "", "", "\"path\"", "the text of another file in place of this line (below)", "`#INCLUDE \"timbres.orv\"`"},
    {S::Comment, "/*", "", "`/*` … `*/`", "", "a comment, may span lines (no nesting)", "`c /* chorus */ d`"},
    {S::Comment, "`", "", "`` ` `` … `` ` ``", "", "text between two back quotes is dropped", "``c `unused` d``"},
    {S::Repeat, "/:", "", "`/:` n … `:/`", "count", "play the part n times (default 2)", "`/:3 cd :/` = `cdcdcd`"},
    {S::Repeat, "/", "", "`/` inside a repeat", "", "on the last time, stop here", "`/:3 c / d :/` = `cdcdc`"},
};

// Lowers a copy byte by byte. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char can hold for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits text at every separator; nothing for an empty text.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  // The pieces are views into text, not copies, so they are valid only as long as the characters
  // they were cut from. Here those are the literals of the command table.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    // Without a further separator, at is npos and substr takes all that remains, so the last piece
    // is stored before the loop ends.
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    // Drops the piece and its separator. Text that ends in a separator is then empty and the loop
    // stops, so "a b " gives "a" and "b" with no empty piece after them, while a doubled separator
    // does give an empty piece between its neighbours.
    text.remove_prefix(at + separator.size());
  }
  return out;
}

// A cell's text: "|" inside it would end the cell.
std::string cell(std::string_view text) {
  // Puts a backslash before each bar, so "a|b" becomes "a\|b" and stays within one column of a
  // Markdown table. Other characters pass unchanged.
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and nothing
// has to be freed.
std::span<const MMLSyntax::Command> MMLSyntax::Commands() { return kCommands; }

// Looks a command up by its main name or an alias within one section. The section matters because
// "@" stands in both Letter and At, with different meanings. The pointer returned leads into the
// constant table, so the caller does not own it, and it is null when no name fits.
const MMLSyntax::Command* MMLSyntax::Find(Section section, std::string_view name) {
  // Letter and At commands are found in either case: "NS" is lowered and finds "ns". This works
  // only while their names and aliases are written in lower case in the table. Tags are compared
  // exactly, so "#title" does not find "#TITLE".
  const bool anyCase = section == Section::Letter || section == Section::At;
  const std::string wanted = anyCase ? lower(name) : std::string(name);
  for (const Command& c : kCommands) {
    if (c.section != section) continue;
    for (std::string_view n : Names(c)) {
      if (n == wanted) return &c;
    }
  }
  return nullptr;
}

// Gives the main name first, then the aliases in table order. The entry for "c" with the aliases
// "d e f g a b" yields seven names; an entry without aliases yields just its own, as split returns
// nothing for empty text.
std::vector<std::string_view> MMLSyntax::Names(const Command& c) {
  std::vector<std::string_view> out{c.name};
  for (std::string_view a : split(c.aliases, " ")) out.push_back(a);
  return out;
}

// Splits at a comma followed by a blank, so a comma alone does not separate. "mode, pipe" gives
// "mode" and "pipe", and "..." in the envelope's list counts as an argument of its own. Braces are
// not treated specially: the list of "#OPM@" falls into three pieces, the first being "n{AL FB".
std::vector<std::string> MMLSyntax::Arguments(const Command& c) {
  std::vector<std::string> out;
  for (std::string_view a : split(c.arguments, ", ")) out.emplace_back(a);
  return out;
}

// Lists what may follow "@", longest first, so that a reader taking the first selector that fits
// meets "ns" before "n" and "pl" before "p".
std::vector<std::string_view> MMLSyntax::AtSelectors() {
  std::vector<std::string_view> out;
  for (const Command& c : kCommands) {
    // Cuts off the leading "@", which every name in this section must therefore have. The bare "@"
    // leaves an empty selector, which is a prefix of any text and has to come last; the sort by
    // length puts it there.
    if (c.section == Section::At) out.push_back(c.name.substr(1));
  }
  // A stable sort keeps table order among equal lengths, so the result is the same on every run:
  // "mh", "ns", "pl", then the single characters, then the empty one.
  std::stable_sort(out.begin(), out.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  return out;
}

std::string_view MMLSyntax::SectionName(Section section) {
  // There is no default case, so a compiler can warn when a new section is left out here. The
  // return after the switch serves values outside the enumeration.
  switch (section) {
    case Section::Letter: return "Letter";
    case Section::At: return "At";
    case Section::Tag: return "Tag";
    case Section::Comment: return "Comment";
    case Section::Repeat: return "Repeat";
  }
  return "";
}

// Shows the main name alone in back quotes, without aliases, followed by the arguments as the
// table writes them. The blank is added only when there are arguments, so "<" ends right after its
// closing quote.
std::string MMLSyntax::Signature(const Command& c) {
  std::string out = "`" + std::string(c.name) + "`";
  if (!c.arguments.empty()) out += " " + std::string(c.arguments);
  return out;
}

// Builds one Markdown table from the section's commands, in table order, so moving an entry in
// kCommands moves its row in the guide.
std::string MMLSyntax::GuideTable(Section section) {
  // The comments and repeats write their arguments into their form.
  const bool written = section == Section::Comment || section == Section::Repeat;
  const std::string first = section == Section::Tag ? "Tag" : written ? "Form" : "Command";
  // The header, the dashes below it and the rows must agree on the number of columns: three for
  // written forms, which leave out Arguments, and four otherwise. The test on written further down
  // keeps the rows in step.
  std::string out = written ? "| " + first + " | Meaning | Example |\n|---|---|---|\n"
                            : "| " + first + " | Arguments | Meaning | Example |\n|---|---|---|---|\n";
  for (const Command& c : kCommands) {
    if (c.section != section) continue;
    std::string names;
    // Each name gets its own back quotes, with a blank before all but the first, so "c" and its
    // aliases share one cell.
    for (std::string_view n : Names(c)) names += (names.empty() ? "`" : " `") + std::string(n) + "`";
    // A written form, where the entry has one, replaces the names. The repeat "/:" is thus shown
    // with its count and closing mark rather than as a bare opening.
    out += "| " + (c.written.empty() ? names : std::string(c.written)) + " | ";
    // A command without arguments still gets its empty cell and bar; without them the meaning
    // would slide into the Arguments column.
    if (!written) out += (c.arguments.empty() ? std::string() : cell(c.arguments)) + " | ";
    // Meaning and example are copied as they stand, because they are already Markdown. Only the
    // arguments go through cell, so a bar in either of these texts has to be escaped in the table
    // itself.
    out += std::string(c.meaning) + " | " + std::string(c.example) + " |\n";
  }
  return out;
}

}  // namespace orvello
