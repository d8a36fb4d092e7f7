#pragma once
// Compares a drawn picture with its checked-in golden PNG, pixel for pixel.
// With CORVA_WRITE_GOLDEN=1 the picture is written over the golden one
// instead and the check fails once, so a deliberate change is looked at and
// then run again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/graphics/ImageLib.h"
#include "tests/framework/fonts/FontsTestSupport.h"

namespace golden_picture {

// golden_path: the checked-in picture; run_copy: the name of the copy the
// test left in its run folder, named in the failure text.
inline ::testing::AssertionResult matches(const uint32_t* bits, int w, int h, const std::string& golden_path,
                                          const std::string& run_copy) {
  const char* write = std::getenv("CORVA_WRITE_GOLDEN");
  if (write && *write == '1') {
    if (!fontstest::write_png(golden_path, bits, w, h))
      return ::testing::AssertionFailure() << "cannot write " << golden_path;
    return ::testing::AssertionFailure() << "wrote " << golden_path << "; run again without CORVA_WRITE_GOLDEN";
  }
  std::unique_ptr<ImageLib::Image> golden(ImageLib::ReadPNGFile(golden_path));
  if (!golden)
    return ::testing::AssertionFailure() << "no checked-in picture; this run's is " << run_copy
                                         << " in the run folder";
  if (golden->mWidth != w || golden->mHeight != h)
    return ::testing::AssertionFailure() << "the checked-in picture is " << golden->mWidth << " x "
                                         << golden->mHeight << ", not " << w << " x " << h;
  int differing = 0;
  for (int i = 0; i < w * h; ++i) differing += bits[i] != golden->mBits[i];
  if (differing != 0)
    return ::testing::AssertionFailure() << differing << " pixels differ; see " << run_copy
                                         << " in the test's run folder";
  return ::testing::AssertionSuccess();
}

}  // namespace golden_picture
