// Parsing track lists.
#include "orvello2wav/TrackList.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace orvello {

namespace {

// Far above any piece's track count; keeps the list small and the numbers in range.
constexpr int kMaxTrack = 100000;

// Parses one bare number and tells three failures apart: not a number, too large, below 1. The
// whole text must be consumed, so "3x" and an empty item fail. The too-large test has to come
// before the test against 1, because from_chars leaves value untouched on overflow and the
// caller's 0 would give the wrong message.
bool ParseNumber(std::string_view text, int& value, std::string& error) {
  const auto* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || p != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    error = "\"" + std::string(text) + "\" is not a track number";
    return false;
  }
  if (ec == std::errc::result_out_of_range || value > kMaxTrack) {
    error = "track " + std::string(text) + " is far beyond any piece";
    return false;
  }
  if (value < 1) {
    error = "tracks are numbered from 1";
    return false;
  }
  return true;
}

}  // namespace

std::optional<TrackList> TrackList::Parse(std::string_view text, std::string& error) {
  TrackList list;
  std::vector<std::pair<int, int>> ranges;
  if (text.empty()) {
    error = "the list of tracks is empty";
    return std::nullopt;
  }
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string_view item =
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    const std::size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!ParseNumber(item, first, error)) return std::nullopt;
      last = first;
    } else {
      if (!ParseNumber(item.substr(0, dash), first, error) ||
          !ParseNumber(item.substr(dash + 1), last, error)) {
        return std::nullopt;
      }
      if (last < first) {
        error = "the range " + std::string(item) + " runs backwards";
        return std::nullopt;
      }
    }
    ranges.emplace_back(first, last);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // Each track once, however often the ranges name it: a long list of wide
  // ranges takes no more room or time than the tracks there can be.
  std::sort(ranges.begin(), ranges.end());
  int next = 1;  // the first track not yet taken
  for (const auto& [first, last] : ranges) {
    for (int t = std::max(first, next); t <= last; ++t) list.numbers.push_back(t);
    next = std::max(next, last + 1);
  }
  error.clear();
  return list;
}

bool TrackList::Contains(int track) const {
  return std::binary_search(numbers.begin(), numbers.end(), track);
}

}  // namespace orvello
