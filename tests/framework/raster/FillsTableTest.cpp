// The whole fill table: every slot holds a routine, the textured slots their
// own, and no routine writes to its vertex records or through a negative pitch.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "FillsTestSupport.h"

namespace fills_table_test_cases {

using namespace fillstest;

namespace {

bool Textured(int slot)
{
    return (slot & kModeTexture) != 0;
}

TEST(FillTable, EveryTexturedSlotHoldsItsOwnRoutine)
{
    InitFillTable();
    for (int slot = 0; slot < 128; ++slot)
        EXPECT_NE(nullptr, FillTable[slot]) << slot;
    EXPECT_EQ(FillTable[16], FillTable[kGroupRgb + 16]);
    EXPECT_EQ(FillTable[17], FillTable[kGroupRgb + 17]);

    std::set<FillFunc> seen;
    for (int slot = 0; slot < 128; ++slot) {
        if (!Textured(slot) || slot == kGroupRgb + 16 || slot == kGroupRgb + 17)
            continue;
        EXPECT_NE(FillNothing, FillTable[slot]) << slot;
        EXPECT_TRUE(seen.insert(FillTable[slot]).second) << "slot " << slot << " shares its routine";
    }
    EXPECT_EQ(62u, seen.size());
    // None of them is an untextured routine either.
    for (int slot = 0; slot < 128; ++slot) {
        if (!Textured(slot)) {
            EXPECT_EQ(0u, seen.count(FillTable[slot])) << slot;
        }
    }

    // Running it again stores the same values.
    FillFunc before[128];
    std::memcpy(before, FillTable, sizeof before);
    InitFillTable();
    EXPECT_EQ(0, std::memcmp(before, FillTable, sizeof before));
}

// A triangle with every field set, below-zero channels among them.
const FixedVertex kTriangle[3] = {
    {Fx(1.25), Fx(1.5), 255 << 16, 200 << 16, -0x100, 30 << 16, 0x8000, 0x8000},
    {Fx(14.5), Fx(3.25), 128 << 16, 0, 255 << 16, 70 << 16, 0x30000, 0x10000},
    {Fx(4.75), Fx(13.5), -0x20, 90 << 16, 100 << 16, 255 << 16, 0x10000, 0x38000},
};

TEST(FillTable, NoRoutineChangesItsVertexRecords)
{
    InitFillTable();
    const std::vector<uint32_t> texels(16, 0x80C08040u);
    const TextureInfo info = Info(texels, 4);
    const FillColor colour = {200, 128, 64, 250};
    for (int slot = 0; slot < 128; ++slot) {
        FixedVertex triangle[3];
        std::memcpy(triangle, kTriangle, sizeof triangle);
        Canvas32 canvas(16, 16, 0x12345678u); // large enough for the 16-bit formats too
        FillTable[slot](triangle, canvas.bits(), canvas.pitch(), &info, &colour);
        EXPECT_EQ(0, std::memcmp(triangle, kTriangle, sizeof triangle)) << "slot " << slot;
    }
}

TEST(FillTable, ANegativePitchDrawsNothing)
{
    // Rows would run upwards from the pixel given; every slot leaves the whole
    // buffer as it was.
    InitFillTable();
    const std::vector<uint32_t> texels(16, 0xFFC08040u);
    const TextureInfo info = Info(texels, 4);
    const FillColor colour = {200, 128, 64, 250};
    for (int slot = 0; slot < 128; ++slot) {
        Canvas32 canvas(16, 32, 0x12345678u);
        uint32_t* last = &canvas.at(0, 31);
        FillTable[slot](kTriangle, last, -canvas.pitch(), &info, &colour);
        int changed = 0;
        for (uint32_t p : canvas.pixels)
            changed += p != 0x12345678u;
        EXPECT_EQ(0, changed) << "slot " << slot;
    }
}

} // namespace

}  // namespace fills_table_test_cases
