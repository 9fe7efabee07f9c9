#pragma once
// Where the bytes of a rewritten text were written in the compiler's input.

#include <cstdint>
#include <vector>

namespace orvello {

// One byte's origin: its offset in the input text, and the macro call that
// brought it in (an index into the compiler's call list; 0 for none).
struct MMLOrigin {
  std::uint32_t pos = 0;
  std::uint32_t call = 0;
  bool operator==(const MMLOrigin&) const = default;
};

// The origins of a text, kept as runs: run i covers the text bytes from
// runs[i].at up to the next run (the last one up to Size()), which come from
// consecutive input bytes starting at runs[i].from. A pass builds the map of
// its output as it writes the output, from the map of its input, so the map
// grows with the pieces a pass copies, never with the bytes.
class MMLOriginMap {
 public:
  struct Run {
    std::int64_t at;
    MMLOrigin from;
  };

  // The map of an input text: every byte its own origin.
  static MMLOriginMap Identity(std::int64_t size);

  std::int64_t Size() const { return size; }
  std::size_t RunCount() const { return runs.size(); }
  // The origin of byte i (clamped into the text; {0, 0} for an empty map).
  MMLOrigin At(std::int64_t i) const;

  // Appends n bytes whose origins run on from o. Inline: the passes call
  // it for every byte they copy one by one.
  void Append(MMLOrigin o, std::int64_t n) {
    if (n <= 0) return;
    if (!runs.empty()) {
      const Run& last = runs.back();
      if (last.from.call == o.call &&
          static_cast<std::int64_t>(last.from.pos) + (size - last.at) == o.pos) {
        size += n;
        return;
      }
    }
    runs.push_back(Run{size, o});
    size += n;
  }
  // Appends the origins of bytes [from, from + n) of src.
  void AppendFrom(const MMLOriginMap& src, std::int64_t from, std::int64_t n);
  // Keeps the first n bytes.
  void Truncate(std::int64_t n);

 private:
  std::size_t runIndex(std::int64_t i) const;

  std::vector<Run> runs;
  std::int64_t size = 0;
  // The run the last lookup found: passes copy mostly in order.
  mutable std::size_t hint = 0;
};

}  // namespace orvello
