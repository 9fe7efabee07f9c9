// The WAV file sink: the 44-byte header, the data and the size patch.
#include "orvello2wav/WavRecorder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "orvello/session/WavHeader.h"

namespace orvello {

void WavRecorder::Open(WavWriter writer, std::optional<PieceLoop::Region> l) {
  waveFile = std::move(writer);
  loop = l;
}

bool WavRecorder::write(const void* data, std::size_t size, const std::string& what) {
  const std::string error = waveFile->Write(data, size);
  if (!error.empty() && failure.empty()) failure = what + ": " + error;
  return error.empty();
}

// The header's fields one write each, in the order of the file, up to the
// first that fails.
void WavRecorder::writeHeader(std::int64_t riffBytes, std::int64_t dataSize) {
  const auto header = WavHeader::Of(riffBytes, dataSize);
  for (const WavHeader::Field& field : WavHeader::Layout) {
    if (!write(header.data() + field.offset, static_cast<std::size_t>(field.size),
               std::string("writing the WAV header (") + field.what + ")")) {
      return;
    }
  }
}

// Meant for a file that can be patched. It does not look at streaming, so calling it for a stream
// would put a second header before the one from Begin.
void WavRecorder::BeginRecord() {
  if (waveFile) writeHeader(0, 0);
}

void WavRecorder::Begin(const SessionPlan& plan) {
  if (waveFile && waveFile->stream) {
    // The loop's chunk follows the samples, whose frames the plan says.
    if (loop && loop->start + loop->frames > plan.finalFrames) loop.reset();
    writeHeader(WavHeader::RiffBytes(plan.FinalBytes(), loop.has_value()), plan.FinalBytes());
  }
}

bool WavRecorder::Block(const PcmBlock& block) {
  if (!waveFile) return true;
  if (!failure.empty()) return false;
  const std::int64_t count = block.frames * SessionPlan::Channels;
  const void* data = block.samples;
  if constexpr (std::endian::native != std::endian::little) {
    bytes.resize(static_cast<std::size_t>(count * SessionPlan::BytesPerSample));
    for (std::int64_t i = 0; i < count; ++i) {
      const auto le = WavHeader::LittleEndian(block.samples[i]);
      std::memcpy(&bytes[static_cast<std::size_t>(2 * i)], le.data(), le.size());
    }
    data = bytes.data();
  }
  const auto size = static_cast<std::size_t>(count * SessionPlan::BytesPerSample);
  if (!write(data, size, "writing samples")) return false;
  dataBytes += static_cast<std::int64_t>(size);
  return true;
}

void WavRecorder::patch(bool failed) {
  if (failed) loopBytes = 0;
  const std::int64_t end = WavHeader::Bytes + dataBytes + loopBytes;
  const std::int64_t stored = failed ? waveFile->Stored() : end;
  if (stored < WavHeader::Bytes) {
    // Not even the whole header: the file holds nothing.
    if (const std::string error = waveFile->Truncate(0); !error.empty() && failure.empty()) {
      failure = "cutting the file: " + error;
    }
    return;
  }
  for (const auto& [field, size] :
       {std::pair{WavHeader::RiffSize, dataBytes + WavHeader::RiffHeaderBytes + loopBytes},
        std::pair{WavHeader::DataSize, dataBytes}}) {
    const std::string what = std::string("writing the ") + field.what;
    if (const std::string error = waveFile->Seek(field.offset); !error.empty()) {
      if (failure.empty()) failure = what + ": " + error;
      continue;
    }
    const auto bytes = WavHeader::SizeBytes(size);
    write(bytes.data(), bytes.size(), what);
  }
  if (stored > end) {
    if (const std::string error = waveFile->Truncate(end);
        !error.empty() && failure.empty()) {
      failure = "cutting the file: " + error;
    }
  }
}

void WavRecorder::End(const SessionResult&) {
  if (!waveFile) return;
  // Nothing is written after a failure; a loop the file does not hold
  // whole is not marked.
  if (failure.empty() && loop &&
      loop->start + loop->frames <= dataBytes / SessionPlan::BytesPerFrame) {
    const auto chunk = WavHeader::LoopChunk(loop->start, loop->frames);
    if (write(chunk.data(), chunk.size(), "writing the loop chunk")) loopBytes = chunk.size();
  }
  const bool failed = !failure.empty();
  if (failed || waveFile->stream) {
    // What reached the file before the failure: its whole frames are the
    // data the header describes.
    const std::int64_t frames =
        (waveFile->Stored() - WavHeader::Bytes - loopBytes) / SessionPlan::BytesPerFrame;
    dataBytes = std::max<std::int64_t>(frames * SessionPlan::BytesPerFrame, 0);
  }
  if (!waveFile->stream) patch(failed);
  if (const std::string error = waveFile->Close(); !error.empty() && failure.empty()) {
    failure = "closing the WAV file: " + error;
  }
  waveFile.reset();
}

}  // namespace orvello
