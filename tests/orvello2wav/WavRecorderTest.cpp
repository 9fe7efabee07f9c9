// The WAV file sink and the progress line, fed as a session feeds them.
#include "orvello2wav/WavRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "orvello2wav/ProgressConsole.h"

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
  // Requested size of each write in order, failed ones included.
  std::vector<std::size_t> sizes;

  WavWriter Writer() {
    WavWriter w;
    // The three closures keep a pointer to this object, so it must stay in place while the writer
    // is in use.
    w.Write = [this](const void* data, std::size_t size) -> std::string {
      // The number is taken before the failure check, so a failed write uses one up too and later
      // numbers don't shift.
      const int n = writes++;
      sizes.push_back(size);
      if (failing.count(n) != 0) return "write: No space left on device";
      // Grows the file only when the write runs past its end; a patch after a Seek back overwrites
      // in place and leaves the length alone. A failed write returns before this and leaves pos
      // where it was, so the next one lands at the same offset.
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
    // Builds the value from the highest byte down, since the file is little-endian: 00 80 00 00
    // gives 32768. The cast to an unsigned byte keeps a char of 0x80 or more from being
    // sign-extended over the other bits.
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
  // Members are initialised in declaration order, so logLines and log must stay declared ahead of
  // recorder, which is built from log.
  RecorderFixture() : log([this](const std::string& s) { logLines.push_back(s); }), recorder(log) {
    // One chunk: 8192 stereo frames are 16384 samples, or 32768 bytes.
    pcm.assign(2 * 8192, 0);
  }

  // Hands chunks of pcm to the recorder, then ends the run.
  void Record(int chunks, SessionOutcome outcome = SessionOutcome::Complete) {
    // Every chunk is the same buffer, so samples a test sets in pcm beforehand recur at the start
    // of each chunk.
    for (int i = 0; i < chunks; ++i) recorder.Block(PcmBlock{pcm.data(), 8192, 0});
    recorder.End(SessionResult{outcome, std::int64_t{chunks} * 8192});
  }

  std::vector<std::string> logLines;
  Logger log;
  WavRecorder recorder;
  MemoryFile file;
  std::vector<std::int16_t> pcm;
};

TEST_F(RecorderFixture, HeaderIsTwelveWritesOfTheLayout) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  // The sizes add up to the 44 header bytes. Other tests count on there being twelve, since it
  // makes the first chunk write number 12.
  EXPECT_EQ(file.sizes, (std::vector<std::size_t>{4, 4, 8, 4, 2, 2, 4, 4, 2, 2, 4, 4}));
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.bytes.substr(0, 4), "RIFF");
  // Both size fields stay 0 until End seeks back and patches them.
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

// The empty piece's 17 chunks.
TEST_F(RecorderFixture, BlocksAreLittleEndianAndTheSizesArePatched) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  pcm[0] = 16383;
  pcm[1] = -32767;
  Record(17);
  EXPECT_TRUE(file.closed);
  EXPECT_FALSE(recorder.IsOpen());
  // 17 x 32768 = 557056 data bytes plus the 44 of the header; the RIFF size leaves out the first 8
  // bytes, giving 557092.
  ASSERT_EQ(file.bytes.size(), 557100u);
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  EXPECT_EQ(recorder.writtenBytes, 557056);
  // 16383 is 0x3FFF and -32767 is 0x8001, each stored low byte first.
  EXPECT_EQ(file.bytes.substr(44, 4), std::string("\xFF\x3F\x01\x80", 4));
  EXPECT_EQ(recorder.Failure(), "");
  EXPECT_TRUE(logLines.empty());
}

TEST_F(RecorderFixture, FailedWritesAreLoggedAndRecordingGoesOn) {
  file.failing = {1, 12};  // the RIFF size item, chunk 0
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  Record(2);
  EXPECT_EQ(recorder.writtenBytes, 65536) << "the counter advances over a failed chunk";
  EXPECT_TRUE(file.closed);
  EXPECT_EQ(file.U32(40), 65536u) << "the writes after the failed ones went on";
  // Failure keeps the first error, while the log receives both in order.
  EXPECT_EQ(recorder.Failure(), "writing the WAV header (RIFF size): write: No space left on device");
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_NE(logLines[1].find("writing samples: write: No space left on device"),
            std::string::npos);
}

TEST_F(RecorderFixture, FailedSizePatchIsAFailure) {
  // Numbers 0 to 11 are the header and 12 is the chunk, so 13 is the RIFF size and 14 the data
  // size.
  file.failing = {13};  // first patch write (after 12 header items and one chunk)
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  Record(1);
  EXPECT_EQ(recorder.Failure(), "writing the RIFF size: write: No space left on device");
  EXPECT_EQ(file.U32(40), 32768u) << "the data size is patched all the same";
}

TEST_F(RecorderFixture, CappedRunIsLoggedAndComplete) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  // 3 chunks x 32768 = 98304, the byte count the message must name.
  Record(3, SessionOutcome::Capped);
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("longer than a WAV file can hold; recording stops at 98304 data bytes"),
            std::string::npos);
  EXPECT_EQ(file.U32(40), 98304u);
  EXPECT_EQ(recorder.Failure(), "") << "a capped file is complete, not failed";
}

TEST_F(RecorderFixture, StreamingHeaderHoldsFinalSizesAndIsNotPatched) {
  recorder.streaming = true;
  recorder.Open(file.Writer());
  // The plan gives the recorder the final length before any block arrives, so the header can carry
  // it at once. The 17 chunks recorded below must match it, as nothing corrects the sizes later.
  recorder.Begin(SessionPlan::For(3000));
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  Record(17);
  // A patched file would take two more writes, 31 in all.
  EXPECT_EQ(file.writes, 12 + 17) << "no seek-and-patch writes";
  EXPECT_EQ(file.bytes.size(), 557100u);
}

TEST_F(RecorderFixture, StreamingHeaderOfAnEmptyDataPart) {
  recorder.streaming = true;
  recorder.Open(file.Writer());
  recorder.Begin(SessionPlan::For(-10));
  Record(0);
  ASSERT_EQ(file.bytes.size(), 44u);
  // 44 header bytes less the first 8.
  EXPECT_EQ(file.U32(4), 36u) << "the same sizes as a patched file";
  EXPECT_EQ(file.U32(40), 0u);
}

TEST(ProgressConsole, PercentagesThenDoneOrALineEnd) {
  struct Case {
    SessionOutcome outcome;
    bool anyProgress;
    std::string tail;
  };
  // The tail depends on the outcome and on whether a percentage was shown: an interrupted run ends
  // the line only if one was begun, and a capped run adds nothing.
  const Case cases[] = {
      {SessionOutcome::Complete, true, " done.\n"},
      {SessionOutcome::Interrupted, true, "\n"},
      {SessionOutcome::Interrupted, false, ""},
      {SessionOutcome::Stalled, true, "\n"},
      {SessionOutcome::Capped, true, ""},
  };
  for (const Case& c : cases) {
    std::string console;
    ProgressConsole progress([&console](const std::string& s) { console += s; });
    if (c.anyProgress) {
      progress.Progress(0);
      progress.Progress(7);
      progress.Progress(100);
    }
    progress.End(SessionResult{c.outcome, 0});
    // Percentages are padded to the same width, so each one fully covers the last after the
    // carriage return.
    EXPECT_EQ(console, (c.anyProgress ? std::string("   0%\r   7%\r 100%\r") : "") + c.tail)
        << static_cast<int>(c.outcome);
  }
}

}  // namespace
}  // namespace orvello
