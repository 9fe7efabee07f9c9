// The WAV file sink and the progress line, fed as a session feeds them.
#include "orvello2wav/WavRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvello2wav/ProgressConsole.h"

namespace orvello {
namespace {

// An in-memory file that keeps the writers' promise: the write numbered
// failAt (from 0) stores only its first partial bytes and fails, and after
// it nothing is written past the bytes stored.
struct MemoryFile {
  std::string bytes;
  // The next write starts here. A write moves it on by the bytes kept and Seek sets it, but
  // Truncate leaves it alone, so it can point past the end until the next Seek.
  std::size_t pos = 0;
  int writes = 0;
  bool closed = false;
  bool stream = false;
  int failAt = -1;
  std::size_t partial = 0;
  bool failed = false;
  // The size asked for in each write, in order, recorded even when the write is cut short or
  // refused.
  std::vector<std::size_t> sizes;

  // The callbacks capture this object's address, so it must stay where it is for as long as the
  // writer is used.
  WavWriter Writer() {
    WavWriter w;
    w.stream = stream;
    w.Write = [this](const void* data, std::size_t size) -> std::string {
      const int n = writes++;
      sizes.push_back(size);
      const std::string full = "write: No space left on device";
      // After the failure only writes that would lengthen the file are refused. Overwriting stored
      // bytes still works, which is what lets a recorder correct the header of a cut-off file.
      if (failed && pos + size > bytes.size()) return full;
      const std::size_t kept = n == failAt ? partial : size;
      // The file only grows here, so patching four bytes at offset 4 leaves everything behind them
      // in place.
      if (bytes.size() < pos + kept) bytes.resize(pos + kept);
      std::memcpy(&bytes[pos], data, kept);
      pos += kept;
      if (n != failAt) return "";
      failed = true;
      return full;
    };
    w.Seek = [this](std::int64_t offset) {
      if (stream) return std::string("seek: not possible on a stream");
      pos = static_cast<std::size_t>(offset);
      return std::string();
    };
    w.Stored = [this] { return static_cast<std::int64_t>(bytes.size()); };
    w.Truncate = [this](std::int64_t length) {
      bytes.resize(static_cast<std::size_t>(length));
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
    // Reads from the highest byte down: 44 AC 00 00 gives 0xAC44, which is 44100. The cast to an
    // unsigned byte keeps values from 0x80 up from being sign-extended into the upper bits.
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
  // One chunk of silence: 8192 frames of two interleaved 16-bit samples, 32768 bytes.
  RecorderFixture() { pcm.assign(2 * 8192, 0); }

  // Hands chunks of pcm to the recorder as a session does (stopping when it
  // asks to), then ends the run; returns the chunks it took.
  int Record(int chunks, SessionOutcome outcome = SessionOutcome::Complete) {
    int taken = 0;
    while (taken < chunks) {
      // Counted before the call, so a block the recorder answers with false is included in the
      // result and in the frames given to End.
      ++taken;
      if (!recorder.Block(PcmBlock{pcm.data(), 8192, 0})) break;
    }
    recorder.End(SessionResult{outcome, std::int64_t{taken} * 8192});
    return taken;
  }

  WavRecorder recorder;
  MemoryFile file;
  std::vector<std::int16_t> pcm;
};

TEST_F(RecorderFixture, HeaderIsTwelveWritesOfTheLayout) {
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  // The twelve sizes add up to 44 bytes. Their order also numbers the writes for failAt: 1 is the
  // RIFF size, 11 the data size, and 12 the first chunk of samples.
  EXPECT_EQ(file.sizes, (std::vector<std::size_t>{4, 4, 8, 4, 2, 2, 4, 4, 2, 2, 4, 4}));
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.bytes.substr(0, 4), "RIFF");
  // Both sizes start as zero here, since BeginRecord is given no length; End fills them in.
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
  EXPECT_EQ(Record(17), 17);
  EXPECT_TRUE(file.closed);
  EXPECT_FALSE(recorder.IsOpen());
  // 17 chunks of 32768 bytes are 557056 bytes of data. The header adds 44, and the RIFF size
  // leaves out the first 8 bytes of the file.
  ASSERT_EQ(file.bytes.size(), 557100u);
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  EXPECT_EQ(recorder.DataBytes(), 557056);
  // 16383 is 0x3FFF and -32767 is 0x8001, each stored low byte first.
  EXPECT_EQ(file.bytes.substr(44, 4), std::string("\xFF\x3F\x01\x80", 4));
  EXPECT_EQ(recorder.Failure(), "");
}

// The first failed write ends the recording; the file ends after its last
// whole frame and its header gives exactly the data it holds.
TEST_F(RecorderFixture, AFailedWriteEndsTheRecordingAndTheHeaderTellsWhatIsThere) {
  struct Case {
    int failAt;           // 0-11 the header items, 12 on the chunks
    std::size_t partial;  // bytes of it that reached the file
    int chunksTaken;
    std::size_t fileBytes;
    std::string failure;
  };
  // A failure within the header leaves an empty file, even when some items were stored. Among the
  // samples the file is cut back to a multiple of 4 bytes: of 1001 bytes 1000 stay, of 32767 bytes
  // 32764. Write 15 is the fourth chunk, hence four blocks taken.
  const Case cases[] = {
      {1, 2, 1, 0, "writing the WAV header (RIFF size): write: No space left on device"},
      {11, 0, 1, 0, "writing the WAV header (data size): write: No space left on device"},
      {12, 0, 1, 44, "writing samples: write: No space left on device"},
      {13, 1001, 2, 44 + 32768 + 1000, "writing samples: write: No space left on device"},
      {15, 32767, 4, 44 + 3 * 32768 + 32764, "writing samples: write: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    MemoryFile f;
    f.failAt = c.failAt;
    f.partial = c.partial;
    WavRecorder r;
    r.Open(f.Writer());
    r.BeginRecord();
    int taken = 0;
    while (taken < 17) {
      ++taken;
      if (!r.Block(PcmBlock{pcm.data(), 8192, 0})) break;
    }
    r.End(SessionResult{SessionOutcome::Stopped, taken * std::int64_t{8192}});
    EXPECT_EQ(taken, c.chunksTaken) << "blocks after the failure";
    EXPECT_EQ(r.Failure(), c.failure);
    ASSERT_EQ(f.bytes.size(), c.fileBytes);
    // An emptied file would give -44 here, so the expected count is held at zero.
    EXPECT_EQ(r.DataBytes(), std::max<std::int64_t>(static_cast<std::int64_t>(c.fileBytes) - 44, 0));
    // An emptied file has no size fields, and reading them would go past its end.
    if (c.fileBytes >= 44) {
      EXPECT_EQ(f.U32(40), c.fileBytes - 44);
      EXPECT_EQ(f.U32(4), c.fileBytes - 8);
    }
    EXPECT_TRUE(f.closed);
  }
}

TEST_F(RecorderFixture, FailedSizePatchIsAFailure) {
  file.failAt = 13;  // the first patch write (after 12 header items and one chunk)
  recorder.Open(file.Writer());
  recorder.BeginRecord();
  Record(1);
  EXPECT_EQ(recorder.Failure(), "writing the RIFF size: write: No space left on device");
  // The write is numbered 14 and lies within the stored bytes, so the file accepts it after the
  // failure.
  EXPECT_EQ(file.U32(40), 32768u) << "the data size is patched all the same";
}

TEST_F(RecorderFixture, StreamingHeaderHoldsFinalSizesAndIsNotPatched) {
  file.stream = true;
  recorder.Open(file.Writer());
  // 3000 ms are 529200 bytes, more than 16 chunks hold, so the plan announces 17 before any sample
  // arrives. A stream cannot seek back to correct it.
  recorder.Begin(SessionPlan::For(3000));
  EXPECT_EQ(file.U32(4), 557092u);
  EXPECT_EQ(file.U32(40), 557056u);
  Record(17);
  EXPECT_EQ(file.writes, 12 + 17) << "no seek-and-patch writes";
  EXPECT_EQ(file.bytes.size(), 557100u);
}

TEST_F(RecorderFixture, StreamingHeaderOfAnEmptyDataPart) {
  file.stream = true;
  recorder.Open(file.Writer());
  // A negative length plans no data at all, and Record(0) goes straight to End.
  recorder.Begin(SessionPlan::For(-10));
  Record(0);
  ASSERT_EQ(file.bytes.size(), 44u);
  EXPECT_EQ(file.U32(4), 36u) << "the same sizes as a patched file";
  EXPECT_EQ(file.U32(40), 0u);
}

// A loop goes into a sampler chunk after the data once the file holds all
// of it: its first and last frame, counted in the RIFF size.
TEST_F(RecorderFixture, ALoopHeldWholeIsMarkedInASamplerChunkAfterTheData) {
  const struct {
    const char* what;
    // A start frame and a length: {100, 8000} ends at frame 8099, while {100, 8100} would need
    // 8200 frames and the single chunk holds 8192.
    PieceLoop::Region loop;
    int failAt;  // -1: none; 13: the loop chunk's write after one chunk of samples
    bool marked;
  } cases[] = {
      {"held whole", {100, 8000}, -1, true},
      {"ending past the data", {100, 8100}, -1, false},
      {"its chunk failing", {100, 8000}, 13, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile f;
    f.failAt = c.failAt;
    WavRecorder r;
    r.Open(f.Writer(), c.loop);
    r.BeginRecord();
    r.Block(PcmBlock{pcm.data(), 8192, 0});
    r.End(SessionResult{SessionOutcome::Complete, 8192});
    const std::size_t data = 44 + 32768;
    // The sampler chunk takes 68 bytes: 8 for its id and size, 36 of fixed fields and 24 for the
    // one loop.
    ASSERT_EQ(f.bytes.size(), data + (c.marked ? 68 : 0));
    EXPECT_EQ(f.U32(4), f.bytes.size() - 8);
    EXPECT_EQ(f.U32(40), 32768u);
    EXPECT_EQ(r.DataBytes(), 32768);
    // A loop that does not fit is left out without a failure; only the failed write is reported.
    EXPECT_EQ(r.Failure().empty(), c.failAt < 0) << r.Failure();
    if (!c.marked) continue;
    EXPECT_EQ(f.bytes.substr(data, 4), "smpl");
    EXPECT_EQ(f.U32(data + 4), 60u);
    // 1000000000 / 44100 is 22675.7, cut to a whole number.
    EXPECT_EQ(f.U32(data + 16), 22675u) << "nanoseconds a frame";
    EXPECT_EQ(f.U32(data + 20), 60u) << "MIDI unity note";
    EXPECT_EQ(f.U32(data + 36), 1u) << "one loop";
    EXPECT_EQ(f.U32(data + 48), 0u) << "forward";
    EXPECT_EQ(f.U32(data + 52), 100u);
    EXPECT_EQ(f.U32(data + 56), 8099u) << "the loop's last frame";
    EXPECT_EQ(f.U32(data + 64), 0u) << "played for ever";
  }
}

TEST_F(RecorderFixture, AStreamsHeaderCountsTheLoopChunkThatEndsIt) {
  file.stream = true;
  recorder.Open(file.Writer(), PieceLoop::Region{0, 8192});
  recorder.Begin(SessionPlan::For(3000));
  // The loop chunk has to be counted before it exists, because this size cannot be patched later.
  // The data size stays free of it.
  EXPECT_EQ(file.U32(4), 557092u + 68);
  Record(17);
  ASSERT_EQ(file.bytes.size(), 557100u + 68);
  EXPECT_EQ(file.bytes.substr(557100, 4), "smpl");
  EXPECT_EQ(recorder.DataBytes(), 557056);
}

TEST(ProgressConsole, PercentagesThenDoneOrALineEnd) {
  struct Case {
    SessionOutcome outcome;
    bool anyProgress;
    std::string tail;
  };
  // Only a complete run says done. An interrupted one ends the line if a percentage stands on it,
  // and a capped one adds nothing even then.
  const Case cases[] = {
      {SessionOutcome::Complete, true, " done.\n"},
      {SessionOutcome::Interrupted, true, "\n"},
      {SessionOutcome::Interrupted, false, ""},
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
    // Each percentage is padded to the same width and ends in a carriage return, so the next text
    // overwrites it.
    EXPECT_EQ(console, (c.anyProgress ? std::string("   0%\r   7%\r 100%\r") : "") + c.tail)
        << static_cast<int>(c.outcome);
  }
}

}  // namespace
}  // namespace orvello
