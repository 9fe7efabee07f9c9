// The strtod reading used where the library lacks floating-point from_chars, against from_chars.

#include "orvello/mml/DecimalReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace orvello {
namespace {

#if defined(__cpp_lib_to_chars)
TEST(DecimalReaderTest, StrtodReadsWhatFromCharsReads) {
  const std::string huge = "17976931348623158" + std::string(292, '0');  // just below DBL_MAX
  const std::string cases[] = {
      "0", "0.0000", "0e999", "5.", ".5", "12", "1.5", "3e-2", "0.1", "2.675", "1e23",
      "123456789012345678901234567890", "1.7976931348623157e308", huge,
      // Beyond the range: overflow, and underflow to zero.
      "1.7976931348623159e308", "1e400", "1e-400", "2e-324", "0.00000e-400",
      // Subnormal results are values, not range errors.
      "1e-310", "4.9e-324", "3e-324",
      // Text that is not all a number.
      "1.5x", "1e", ""};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    double a = -1.0;
    double b = -1.0;
    const bool okA = DecimalReader::ReadFromChars(text, a);
    const bool okB = DecimalReader::ReadStrtod(text, b);
    EXPECT_EQ(okA, okB);
    if (okA && okB) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b));
    }
  }
}
#endif

}  // namespace
}  // namespace orvello
