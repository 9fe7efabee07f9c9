#include "orvello/moscmod/moscfctri/MOscFcTri.h"

#include <mutex>

namespace orvello {

std::array<std::array<double, MOscFcTri::kTableSize>, MOscFcTri::kWaves> MOscFcTri::table{};

void MOscFcTri::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // Variant 0: 16 equal steps up from -1 to +1, mirrored down.
    for (std::size_t i = 0; i < 16; ++i) {
      const double v = static_cast<double>(i) * 2.0 / 15 - 1;
      table[0][i] = v;
      table[0][31 - i] = v;
    }
    // Variant 1 starts at 0; its first rise divides by 14, not 15.
    for (std::size_t i = 0; i < 8; ++i) table[1][i] = static_cast<double>(i) * 2.0 / 14;
    for (std::size_t i = 8; i < 24; ++i) {
      table[1][i] = static_cast<double>(8 - static_cast<std::int64_t>(i)) * 2.0 / 15 + 1;
    }
    for (std::size_t i = 24; i < 32; ++i) table[1][i] = static_cast<double>(i - 24) * 2.0 / 15 - 1;
  });
}

double MOscFcTri::TableEntry(std::int64_t w, std::int64_t index) {
  Boot();  // readable before any module is made
  return MOscMod::TableEntryOf(table, w, index);
}

MOscFcTri::MOscFcTri() {
  Boot();
  SetWaveNo(0);
}

double MOscFcTri::NextSample() {
  return TableNextSample<kIndexShift>(wave());
}

double MOscFcTri::NextSampleOfs(std::int64_t ofs) {
  return TableNextSampleOfs<kIndexShift>(wave(), ofs);
}

void MOscFcTri::Samples(double* out, std::int64_t start, std::int64_t end) {
  TableSamples<kIndexShift>(wave(), out, start, end);
}

void MOscFcTri::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                  std::int64_t end) {
  TableSamplesSyncIn<kIndexShift>(wave(), out, sync, start, end);
}

void MOscFcTri::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  TableSamplesSyncOut<kIndexShift>(wave(), out, sync, start, end);
}

void MOscFcTri::SetWaveNo(std::int64_t n) {
  // Negative numbers are outside the range; they select variant 0.
  waveNo = n < 0 ? 0 : (n > 1 ? 1 : n);
}

std::unique_ptr<MOscFcTri> NewMOscFcTri() {
  return std::make_unique<MOscFcTri>();
}

}  // namespace orvello
