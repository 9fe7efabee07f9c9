#include "orvello2wav/WavRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvello {
namespace {

// An in-memory seekable file; the writes whose numbers (from 0) are in
// `failing` report an error and store nothing.
struct MemoryFile {
  std::string bytes;
  std::size_t pos = 0;
  int writes = 0;
  bool closed = false;
  std::set<int> failing;
  std::vector<std::size_t> sizes;

  WavWriter Writer() {
    WavWriter w;
    w.Write = [this](const void* data, std::size_t size) -> std::string {
      const int n = writes++;
      sizes.push_back(size);
      if (failing.count(n) != 0) return "write: No space left on device";
      if (bytes.size() < pos + size) bytes.resize(pos + size);
      std::memcpy(&bytes[pos], data, size);
      pos += size;
      return "";
    };
    w.Seek = [this](std::int64_t offset) {
      pos = static_cast<std::size_t>(offset);
      return std::string();
    };
    w.Close = [this] {
      closed = true;
      return std::string();
    };
    return w;
  }

  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  }
};

class RecorderFixture : public ::testing::Test {
 protected:
  RecorderFixture()
      : log([this](const std::string& s) { logLines.push_back(s); }),
        recorder(log, [this](const std::string& s) { console += s; }) {
    recorder.stopPlayer = [this] { ++stops; };
    samples.assign(2 * 16384, 0.0);
  }

  // Feeds chunks as the sequencer would until the recorder closes the file.
  int RecordUntilClosed(int limit = 100) {
    int calls = 0;
    while (recorder.IsOpen() && calls < limit) {
      recorder.RecordWaveData(samples.data(), (calls % 2) * 16384);
      ++calls;
    }
    return calls;
  }

  std::vector<std::string> logLines;
  std::string console;
  Logger log;
  WavRecorder recorder;
  MemoryFile file;
  std::vector<double> samples;
  int stops = 0;
};

TEST_F(RecorderFixture, HeaderIsTwelveWritesOfTheLayout) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  EXPECT_EQ(file.sizes, (std::vector<std::size_t>{4, 4, 8, 4, 2, 2, 4, 4, 2, 2, 4, 4}));
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(file.U32(4), 0u);
  EXPECT_EQ(file.bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(file.U32(16), 16u);
  EXPECT_EQ(file.U16(20), 1u);
  EXPECT_EQ(file.U16(22), 2u);
  EXPECT_EQ(file.U32(24), 44100u);
  EXPECT_EQ(file.U32(28), 176400u);
  EXPECT_EQ(file.U16(32), 4u);
  EXPECT_EQ(file.U16(34), 16u);
  EXPECT_EQ(file.bytes.substr(36, 4), "data");
  EXPECT_EQ(file.U32(40), 0u);
}

// The empty piece lasts 3000 ms: 529376 expected bytes, 17 chunks.
TEST_F(RecorderFixture, EmptyPieceProgressAndPatchedSizes) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  recorder.SetTotalMSec(3000);
  EXPECT_EQ(recorder.expectedBytes, 529376);
  samples[0] = 0.5;
  samples[16384] = -1.0;
  EXPECT_EQ(RecordUntilClosed(), 18) << "17 chunks, then the call that ends";
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(console,
            "   0%\r   6%\r  12%\r  18%\r  24%\r  30%\r  37%\r  43%\r  49%\r  55%\r  61%\r"
            "  68%\r  74%\r  80%\r  86%\r  92%\r  99%\r done.\n");
  ASSERT_EQ(file.bytes.size(), 557100u);
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  EXPECT_EQ(recorder.writtenBytes, 557056);
  EXPECT_EQ(file.U16(44), 16383u) << "chunk 0 starts at index 0";
  EXPECT_EQ(file.U16(44 + 32768), std::uint16_t{0x8001}) << "chunk 1 at 16384";
  EXPECT_EQ(recorder.Failure(), "");
  EXPECT_EQ(recorder.FinalDataBytes(), 557056);
}

// The expected size is exact over the whole 64-bit range of playing times;
// the file size follows from it, capped to what a header can describe.
TEST_F(RecorderFixture, ExpectedBytesCannotOverflow) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t totalMSec;
    std::int64_t expected;
    std::int64_t finalBytes;
  } cases[] = {
      {3000, 529376, 557056},
      {0, 176, 32768},
      {-1, 0, 32768},  // (-176400 + 176400) / 1000
      {-2, -176, 0},
      {9223372036854775, 1627002827301182486, WavRecorder::MaxDataBytes},  // product past 2^63
      {kMax, kMax, WavRecorder::MaxDataBytes},
      {kMin, kMin, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.totalMSec);
    recorder.SetTotalMSec(c.totalMSec);
    EXPECT_EQ(recorder.expectedBytes, c.expected);
    EXPECT_EQ(recorder.FinalDataBytes(), c.finalBytes);
  }
}

TEST_F(RecorderFixture, NegativeExpectedSizeRecordsNoChunk) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  recorder.SetTotalMSec(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(RecordUntilClosed(), 1);
  EXPECT_EQ(console, " done.\n");
  EXPECT_EQ(recorder.writtenBytes, 0);
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.U32(4), 36u);
  EXPECT_EQ(file.U32(40), 0u);
}

TEST_F(RecorderFixture, StreamingHeaderOfAnEmptyDataPart) {
  recorder.streaming = true;
  recorder.Open(file.Writer());
  recorder.SetTotalMSec(-10);
  recorder.BeginRecordWithSizes(recorder.FinalDataBytes());
  RecordUntilClosed();
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.U32(4), 36u) << "the same sizes as a patched file";
  EXPECT_EQ(file.U32(40), 0u);
}

TEST_F(RecorderFixture, PercentagePrintsOnlyWhenItChanges) {
  recorder.Open(file.Writer());
  recorder.expectedBytes = 32768 * 250;  // 0.4 % per chunk
  for (int i = 0; i < 6; ++i) recorder.RecordWaveData(samples.data(), 0);
  EXPECT_EQ(console, "   0%\r   1%\r   2%\r");
}

TEST_F(RecorderFixture, FailedWritesAreLoggedAndRecordingGoesOn) {
  file.failing = {1, 12};  // the RIFF size item, chunk 0
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  recorder.SetTotalMSec(0);  // 176 expected bytes: one chunk and the end
  RecordUntilClosed();
  EXPECT_EQ(recorder.writtenBytes, 32768) << "the counter advances over a failed chunk";
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(file.bytes.size(), 44u) << "the items after the failed one were written, then patched";
  EXPECT_EQ(recorder.Failure(), "writing the WAV header (RIFF size): write: No space left on device");
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_NE(logLines[1].find("writing samples: write: No space left on device"),
            std::string::npos);
}

TEST_F(RecorderFixture, FailedSizePatchIsAFailure) {
  file.failing = {13};  // first patch write (after 12 header items and one chunk)
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  recorder.SetTotalMSec(0);
  RecordUntilClosed();
  EXPECT_EQ(recorder.Failure(), "writing the RIFF size: write: No space left on device");
  EXPECT_EQ(file.U32(40), 32768u) << "the data size is patched all the same";
}

TEST_F(RecorderFixture, StopsAtTheLargestWholeChunkAHeaderCanDescribe) {
  recorder.Open(file.Writer());
  recorder.expectedBytes = std::int64_t{1} << 40;
  // As if all but the last chunk that fits had been written.
  recorder.writtenBytes = WavRecorder::MaxDataBytes - 32768;
  recorder.RecordWaveData(samples.data(), 0);
  EXPECT_TRUE(recorder.IsOpen());
  EXPECT_EQ(recorder.writtenBytes, WavRecorder::MaxDataBytes);
  recorder.RecordWaveData(samples.data(), 0);
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(recorder.writtenBytes, WavRecorder::MaxDataBytes);
  EXPECT_EQ(WavRecorder::MaxDataBytes, std::int64_t{131071} * 32768);
  EXPECT_EQ(file.U32(4), 131071u * 32768u + 36u);
  EXPECT_EQ(file.U32(40), 131071u * 32768u);
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("longer than a WAV file can hold"), std::string::npos);
  EXPECT_EQ(recorder.Failure(), "") << "a capped file is complete, not failed";
}

TEST_F(RecorderFixture, StreamingHeaderHoldsFinalSizesAndIsNotPatched) {
  recorder.streaming = true;
  recorder.Open(file.Writer());
  recorder.SetTotalMSec(3000);
  recorder.BeginRecordWithSizes(recorder.FinalDataBytes());
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  RecordUntilClosed();
  EXPECT_EQ(file.writes, 12 + 17) << "no seek-and-patch writes";
  EXPECT_EQ(file.bytes.size(), 557100u);
}

}  // namespace
}  // namespace orvello
