// Tests of loading a library at first use: found functions work, what is missing is named.
#include "orvello/sharedlibrary/SharedLibrary.h"

#include <gtest/gtest.h>

namespace orvello {
namespace {

using Cosine = double(double);
using Absolute = int(int);

TEST(SharedLibraryTest, BoundFunctionsAreTheLibrarysOwn) {
  SharedLibrary lib("libm.so.6", "libc6");
  Cosine* cosine = nullptr;
  lib.Bind(cosine, "cos");
  ASSERT_NE(cosine, nullptr) << lib.Error();
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.Error(), "");
}

TEST(SharedLibraryTest, AMissingLibraryIsNamedWithItsPackageAndBindsNothing) {
  SharedLibrary lib("liborvello-absent.so.7", "orvello-absent7");
  Cosine* cosine = +[](double) { return 2.0; };
  lib.Bind(cosine, "cos");
  EXPECT_EQ(cosine, nullptr);
  EXPECT_NE(lib.Error().find("cannot load liborvello-absent.so.7"), std::string::npos)
      << lib.Error();
  EXPECT_NE(lib.Error().find("orvello-absent7"), std::string::npos) << lib.Error();
}

// The first missing function is the one reported; later ones bind as usual.
TEST(SharedLibraryTest, AMissingFunctionIsNamedAndTheFirstFailureKept) {
  SharedLibrary lib("libc.so.6", "libc6");
  Absolute* missing = nullptr;
  Absolute* alsoMissing = nullptr;
  Absolute* absolute = nullptr;
  lib.Bind(missing, "orvello_no_such_function");
  lib.Bind(alsoMissing, "orvello_nor_this_one");
  lib.Bind(absolute, "abs");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(alsoMissing, nullptr);
  ASSERT_NE(absolute, nullptr);
  EXPECT_EQ(absolute(-3), 3);
  EXPECT_NE(lib.Error().find("libc.so.6 has no function orvello_no_such_function"),
            std::string::npos)
      << lib.Error();
  EXPECT_EQ(lib.Error().find("orvello_nor_this_one"), std::string::npos) << lib.Error();
}

}  // namespace
}  // namespace orvello
