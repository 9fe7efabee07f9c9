// Format names and extensions, track lists and command-line times.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orvello/session/TimePosition.h"
#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/TrackList.h"

namespace orvello {
namespace {

using Kind = OutputFormat::Kind;

// Checks how text from the command line is read: format names and file extensions, lists of
// tracks, and times turned into frames at 44100 per second. The tables pair an input with its
// exact result or error message. A refused input gives an empty result and, for lists and times, a
// message in the string passed in. TimePosition::Format goes the other way, from frames to minutes
// and seconds.
TEST(OutputFormat, NamesAndExtensions) {
  for (const Kind k : OutputFormat::All) {
    EXPECT_EQ(OutputFormat::Named(OutputFormat::Name(k)), k);
    EXPECT_EQ(OutputFormat::OfFileName("a/b" + OutputFormat::Extension(k)), k);
  }
  // Names and extensions in any case.
  EXPECT_EQ(OutputFormat::Named("FLAC"), Kind::Flac);
  EXPECT_EQ(OutputFormat::Named("vorbis"), std::nullopt);
  EXPECT_EQ(OutputFormat::OfFileName("song.FLAC"), Kind::Flac);
  EXPECT_EQ(OutputFormat::OfFileName("song.Wav"), Kind::Wav);
  EXPECT_EQ(OutputFormat::OfFileName("song.flac.txt"), std::nullopt);
  EXPECT_EQ(OutputFormat::OfFileName("song"), std::nullopt);
  EXPECT_EQ(OutputFormat::NameList(), "wav, flac, ogg, mp3, mid");
}

TEST(TrackList, ParsesNumbersAndRanges) {
  // Order and repeats in the text do not matter: 3,1,3,2-3 gives 1, 2, 3. The result is ascending,
  // which is why its last number must equal Highest().
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"1", {1}},
      {"1,3-4", {1, 3, 4}},
      {"4-4", {4}},
      {"3,1,3,2-3", {1, 2, 3}},
      {"10-12", {10, 11, 12}},
  };
  for (const auto& [text, numbers] : cases) {
    std::string error;
    const auto list = TrackList::Parse(text, error);
    ASSERT_TRUE(list) << text << ": " << error;
    EXPECT_EQ(list->numbers, numbers) << text;
    EXPECT_EQ(list->Highest(), numbers.back()) << text;
  }
  // A list of 126 KB of the widest range names each track once.
  std::string wide;
  while (wide.size() < 126000) wide += "1-100000,";
  // The loop leaves 14000 copies of 9 characters, ending in a comma that needs a number after it.
  // Expanding every range before dropping repeats would hold 1.4 billion numbers.
  wide += "7";
  std::string error;
  const auto list = TrackList::Parse(wide, error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->numbers.size(), 100000u);
  EXPECT_EQ(list->numbers.front(), 1);
  EXPECT_EQ(list->Highest(), 100000);
}

TEST(TrackList, RefusesMalformedLists) {
  // Items split at commas, and an item at its first hyphen: 1-2-3 is 1 and the rest 2-3, which the
  // message quotes. A leading hyphen therefore leaves an empty first number, not a negative one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the list of tracks is empty"},
      {"0", "tracks are numbered from 1"},
      {"1,", "\"\" is not a track number"},
      {",2", "\"\" is not a track number"},
      {"a", "\"a\" is not a track number"},
      {"1-", "\"\" is not a track number"},
      {"-2", "\"\" is not a track number"},
      {"2x", "\"2x\" is not a track number"},
      {" 2", "\" 2\" is not a track number"},
      {"+2", "\"+2\" is not a track number"},
      {"1-2-3", "\"2-3\" is not a track number"},
      {"4-3", "the range 4-3 runs backwards"},
      {"99999999999", "track 99999999999 is far beyond any piece"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(TrackList::Parse(text, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(TimePosition, FramesOfTimes) {
  // Each part counts 60 times the one to its right, and a part after a colon may have a single
  // digit: 2:3 is 2 x 60 + 3 = 123 s.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"0", 0},
      {"1", 44100},
      {"1.5", 66150},
      {"0.1", 4410},
      {".5", 22050},
      {"2.", 88200},
      {"0.005", 221},         // exactly 220.5: a half rounds up
      {"0.175", 7718},        // exactly 7717.5; in doubles 0.175 x 44100 is 7717.499999999999
      {"0.00001", 0},         // 0.441
      {"0.0000113379", 1},    // 0.50000139
      {"0.000011337868", 0},  // 0.4999999788
      {"1:02.5", 62 * 44100 + 22050},
      {"0:59.999", 2645956},  // 59.999 x 44100 = 2645955.9
      {"1:00:00", 3600 * 44100},
      {"10:00", 600 * 44100},
      {"2:3", 123 * 44100},
  };
  for (const auto& [text, frames] : cases) {
    std::string error;
    EXPECT_EQ(TimePosition::ParseFrames(text, error), frames) << text << " " << error;
  }
}

TEST(TimePosition, RefusesMalformedTimes) {
  const std::string form = " is not a time (seconds such as 12.5, or m:ss.s such as 1:02.5)";
  // Only the last part may carry a fraction, so 1.5:00 is refused. Ten digits are too long here,
  // while the nine of 999999999 pass in the formatting test.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\"" + form},
      {"-1", "\"-1\"" + form},
      {"1s", "\"1s\"" + form},
      {"1.2.3", "\"1.2.3\"" + form},
      {".", "\".\"" + form},
      {"1:", "\"1:\"" + form},
      {":30", "\":30\"" + form},
      {"1.5:00", "\"1.5:00\"" + form},
      {"1:2:3:4", "\"1:2:3:4\"" + form},
      {"1e3", "\"1e3\"" + form},
      {"1:60", "\"1:60\": minutes and seconds after a colon must be below 60"},
      {"1:75:00", "\"1:75:00\": minutes and seconds after a colon must be below 60"},
      {"1234567890", "\"1234567890\" is too long a time"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(TimePosition::ParseFrames(text, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(TimePosition, FormatsFramesAsMinutesAndSeconds) {
  EXPECT_EQ(TimePosition::Format(0), "0:00.000");
  EXPECT_EQ(TimePosition::Format(66150), "0:01.500");
  EXPECT_EQ(TimePosition::Format(62 * 44100 + 22050), "1:02.500");
  // Hours are not split off; the minutes run on past 59.
  EXPECT_EQ(TimePosition::Format(3600 * 44100), "60:00.000");
  // The longest time a command line names, and the largest frame: no
  // overflow on the way to milliseconds.
  std::string error;
  // This is about 1.6e17 frames. Multiplying them by 1000 before dividing by 44100 would pass the
  // 9.2e18 that a signed 64-bit number holds.
  EXPECT_EQ(TimePosition::Format(*TimePosition::ParseFrames("999999999:59:59.999", error)),
            "59999999999:59.999");
  // The largest value is 209146758205323 whole seconds and 31507 frames; 31507 / 44100 gives the
  // .714.
  EXPECT_EQ(TimePosition::Format(std::numeric_limits<std::int64_t>::max()),
            "3485779303422:03.714");
}

}  // namespace
}  // namespace orvello
