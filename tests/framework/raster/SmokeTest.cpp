/*
 * Passes once the program links and the fill table's setup returns.
 */
#include <gtest/gtest.h>
#include "framework/raster/SoftRaster.h"
TEST(Smoke, Builds) { Pax::SoftRaster::InitFillTable(); }
