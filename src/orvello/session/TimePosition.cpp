// Parsing and printing command-line times.
#include "orvello/session/TimePosition.h"

#include <array>
#include <cstdio>
#include <vector>

#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

// ParseFrames splits a time at its colons, checks every field, and only then does the arithmetic,
// in integers, so that no decimal digit is lost to floating point. Format turns a frame back into
// minutes, seconds and milliseconds, while FrameAt and MSecOf convert between frames and plain
// milliseconds.
constexpr std::int64_t kRate = MUnits::kSampleRate;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMsPerSecond = MUnits::kMsPerSecond;
// Nine integer digits (about 31 years) and eighteen decimals keep the exact
// product in 128 bits with room to spare.
constexpr std::size_t kMaxWholeDigits = 9;
constexpr std::size_t kMaxDecimals = 18;

const char* const kForm = "not a time (seconds such as 12.5, or m:ss.s such as 1:02.5)";

// False for an empty field, which is how "1:" and ":30" are refused.
bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

// Does not check for overflow or other characters; ParseFrames calls it only after limiting fields
// to nine digits.
std::int64_t Whole(std::string_view digits) {
  std::int64_t v = 0;
  for (const char c : digits) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

std::optional<std::int64_t> TimePosition::ParseFrames(std::string_view text, std::string& error) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t colon = text.find(':', at);
    fields.push_back(text.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (text.empty() || fields.size() > 3) {
    error = "\"" + std::string(text) + "\" is " + kForm;
    return std::nullopt;
  }
  std::string_view seconds = fields.back();
  std::string_view decimals;
  // Only the last field is split at a dot; one in an earlier field stays there and fails the digit
  // check.
  if (const std::size_t dot = seconds.find('.'); dot != std::string_view::npos) {
    decimals = seconds.substr(dot + 1);
    seconds = seconds.substr(0, dot);
    // Decimals may be empty, so "12." reads as 12 seconds.
    if (!decimals.empty() && !AllDigits(decimals)) {
      error = "\"" + std::string(text) + "\" is " + kForm;
      return std::nullopt;
    }
  }
  // The leading field may be empty before a dot (".5"); the others not.
  const bool bareFraction = fields.size() == 1 && seconds.empty() && !decimals.empty();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view f = i + 1 == fields.size() ? seconds : fields[i];
    if (!(AllDigits(f) || (bareFraction && f.empty()))) {
      error = "\"" + std::string(text) + "\" is " + kForm;
      return std::nullopt;
    }
    if (f.size() > kMaxWholeDigits || decimals.size() > kMaxDecimals) {
      error = "\"" + std::string(text) + "\" is too long a time";
      return std::nullopt;
    }
  }
  __int128 wholeSeconds = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::int64_t v = Whole(i + 1 == fields.size() ? seconds : fields[i]);
    // The leading field has no such limit: "90:00" is 5400 seconds, but "1:75" is refused.
    if (i > 0 && v >= kSecondsPerMinute) {
      error = "\"" + std::string(text) + "\": minutes and seconds after a colon must be below 60";
      return std::nullopt;
    }
    // Each further field shifts the sum by a factor of 60: "1:02:03" goes 1, 62, 3723.
    wholeSeconds = wholeSeconds * kSecondsPerMinute + v;
  }
  // t = wholeSeconds + decimals / 10^k; frame = floor(t x rate + 1/2).
  __int128 scale = 1;
  __int128 fraction = 0;
  for (const char c : decimals) {
    scale *= 10;
    fraction = fraction * 10 + (c - '0');
  }
  // Adding scale before dividing by scale x 2 adds the half. For "0.005" scale is 1000 and
  // fraction 5, so (5 x 88200 + 1000) / 2000 gives frame 221 for the exact 220.5.
  const __int128 numerator = (wholeSeconds * scale + fraction) * kRate * 2 + scale;
  error.clear();
  // The quotient fits 64 bits: nine digits of hours are about 3.6 x 10^12 seconds, or 1.6 x 10^17
  // frames.
  return static_cast<std::int64_t>(numerator / (scale * 2));
}

std::string TimePosition::Format(std::int64_t frame) {
  // In 128 bits: a frame of the longest time a command line can name
  // overflows 64 bits once in milliseconds times the rate.
  const auto ms = static_cast<std::int64_t>(
      (static_cast<__int128>(frame) * kMsPerSecond + kRate / 2) / kRate);
  // Minutes are split off after rounding to milliseconds, so frame 2645999, just under a minute,
  // prints as "1:00.000" and not as "0:60.000".
  const std::int64_t minutes = ms / (kSecondsPerMinute * kMsPerSecond);
  const std::int64_t rest = ms % (kSecondsPerMinute * kMsPerSecond);
  std::array<char, 48> out{};
  std::snprintf(out.data(), out.size(), "%lld:%02lld.%03lld", static_cast<long long>(minutes),
                static_cast<long long>(rest / kMsPerSecond),
                static_cast<long long>(rest % kMsPerSecond));
  return out.data();
}

std::int64_t TimePosition::FrameAt(double msec) {
  return MNumeric::RoundSat(msec * static_cast<double>(kRate) / static_cast<double>(kMsPerSecond));
}

std::int64_t TimePosition::MSecOf(std::int64_t frame) {
  // Truncates where Format rounds: frame 44 (0.998 ms) gives 0 here, but Format shows "0:00.001".
  return MNumeric::SatMul(frame, kMsPerSecond) / kRate;
}

}  // namespace orvello
