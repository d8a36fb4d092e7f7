// Frame tables of 2D animations, the "_anim.dat" reader, the language's resource paths and the
// ".psi" particle record.

#include "tests/support/TempFolder.h"

#include "corva/fw/gui/AnimationData.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/ResourcePaths.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/FStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace corva::fw;

namespace {

// Little-endian bytes, written by hand as an independent model of the file layouts.
void put_u32(std::string& out, uint32_t v)
{
    // The lowest byte goes first whatever the byte order of the host: 40 becomes 28 00 00 00 in
    // hex.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void put_f32(std::string& out, float f)
{
    // The bits are copied, since a cast would convert the number: 1.5f is 0x3FC00000 and is
    // written as 00 00 C0 3F.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32(out, bits);
}

// The object-stream header, as the stream writes it for an empty file.
std::string stream_header(const std::string& folder)
{
    // A stream that is opened and closed without a write leaves just its header in the file. The
    // tests put these bytes before bodies built by hand, so they depend on the stream for the
    // header alone.
    const std::string path = folder + "/header.bin";
    {
        corva::io::OFStream out(path.c_str());
        out.close();
    }
    return read_file(path);
}

// A frame file body: lead byte, count (with the escape when asked), frames, frame size.
std::string frame_body(const std::vector<AnimationFrame>& frames, bool escaped, uint32_t count,
                       char lead = '\x7f')
{
    // One zero byte precedes the count. A body of three frames takes 1 + 4 + 3 * 25 + 8 = 88
    // bytes, or 92 with the escape, as each frame is a lead byte and six 32-bit values.
    std::string out(1, '\0');
    if (escaped)
        put_u32(out, 0xFFFFFFFEu);
    put_u32(out, count);
    for (const AnimationFrame& f : frames) {
        out.push_back(lead);  // the reader skips it whatever its value
        // The file holds the area first and the offsets last, while the braces of AnimationFrame
        // take the offsets first. Keep the two orders apart when adding test values.
        for (int32_t v : {f.left, f.top, f.right, f.bottom, f.offset_x, f.offset_y})
            put_u32(out, uint32_t(v));
    }
    put_u32(out, 40);
    put_u32(out, 30);
    return out;
}

// Each entry is offset x, offset y, left, top, right, bottom: three areas of 10 by 10 side by
// side. The negative offsets check that the sign survives the trip through unsigned values.
const std::vector<AnimationFrame> three = {
    {1, 2, 0, 0, 10, 10}, {-3, 4, 10, 0, 20, 10}, {5, -6, 20, 0, 30, 10}};

TEST(FrameTables, RegularGridRunsDownEachColumn)
{
    // A sheet of 256 by 64 cut into 4 columns and 2 rows gives 8 frames of 64 by 32.
    AnimationRegularData data(AnimationData::Size(256, 64), AnimationData::Size(4, 2));
    EXPECT_EQ(8, data.frame_count());
    EXPECT_EQ(AnimationData::Size(64, 32), data.frame_size());
    // Independent model: frame i lies in column i / rows, row i % rows.
    for (int i = 0; i < 8; ++i) {
        // With 2 rows, frame 5 lies in column 2, row 1, so its area runs from (128, 32) to (192,
        // 64).
        const int x = i / 2, y = i % 2;
        EXPECT_EQ((AnimationFrame{0, 0, x * 64, y * 32, (x + 1) * 64, (y + 1) * 32}), data.frame(i))
            << i;
    }
    // Two areas written out as numbers back up the formula above. Frame 1 lies below frame 0;
    // counting along the rows would put it at (64, 0) instead.
    EXPECT_EQ((AnimationFrame{0, 0, 0, 32, 64, 64}), data.frame(1));
    EXPECT_EQ((AnimationFrame{0, 0, 64, 0, 128, 32}), data.frame(2));
    // The first index past the end, a negative one and a far one all give the default frame.
    for (int bad : {8, -1, 1 << 30})
        EXPECT_EQ(AnimationFrame(), data.frame(bad)) << bad;

    // Grids of any count: frame i still lies in column i / rows, row i % rows, and the count is
    // columns times rows up to the largest 32-bit count.
    struct Huge {
        // The index is the frame to probe, chosen so that careless 32-bit arithmetic would go
        // wrong. 65536 by 65536 is 2^32 frames, which is held at 2147483647. In the last row,
        // frame 40001 of 40000 rows is column 1, row 1; the frame height is 2^30 / 40000 = 26843,
        // so it spans 26843 to 53686.
        int width, height, columns, rows, count, index;
        AnimationFrame frame;
    } huge[] = {
        {100, 10, 2147483647, 2147483647, 2147483647, 2147483646, {0, 0, 0, 0, 0, 0}},
        {100, 10, 65536, 65536, 2147483647, 65537, {0, 0, 0, 0, 0, 0}},
        {65536, 65536, 65536, 1, 65536, 65535, {0, 0, 65535, 0, 65536, 65536}},
        {1 << 30, 1 << 30, 2, 40000, 80000, 40001, {0, 0, 1 << 29, 26843, 1 << 30, 53686}},
    };
    for (const Huge& c : huge) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        AnimationRegularData grid(AnimationData::Size(c.width, c.height), AnimationData::Size(c.columns, c.rows));
        EXPECT_EQ(c.count, grid.frame_count());
        EXPECT_EQ(c.frame, grid.frame(c.index));
        // The count used as an index is one past the last frame, also where the count was held at
        // its limit.
        EXPECT_EQ(AnimationFrame(), grid.frame(c.count));
    }

    // Counts below 1 count as 1.
    struct Case {
        // Frames is the expected count, width and height the expected frame size. Three columns
        // over 256 pixels give 85, as the division drops the remainder; -2 columns and 2 rows act
        // as 1 by 2.
        int columns, rows, frames, width, height;
    } cases[] = {{0, 0, 1, 256, 64}, {-2, 2, 2, 256, 32}, {3, 1, 3, 85, 64}};
    for (const Case& c : cases) {
        AnimationRegularData grid(AnimationData::Size(256, 64), AnimationData::Size(c.columns, c.rows));
        EXPECT_EQ(c.frames, grid.frame_count()) << c.columns << "x" << c.rows;
        EXPECT_EQ(AnimationData::Size(c.width, c.height), grid.frame_size());
    }
}

TEST(FrameTables, FrameFilesReadWithAndWithoutTheCountEscape)
{
    TempFolder temp;
    const std::string header = stream_header(temp.path());
    for (bool escaped : {false, true}) {
        const std::string path = temp.path() + "/walk_anim.dat";
        write_file(path, header + frame_body(three, escaped, 3));
        // A new object for each form of the count, so no frames from the first pass can hide a
        // failed second one.
        AnimationOptimizedData data;
        ASSERT_TRUE(data.read(path)) << escaped;
        ASSERT_EQ(3, data.frame_count());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(three[size_t(i)], data.frame(i)) << i;
        EXPECT_EQ(AnimationData::Size(40, 30), data.frame_size());
    }
    // What save writes, read reads back.
    AnimationOptimizedData made;
    for (const AnimationFrame& f : three)
        made.add_frame(f);
    made.set_frame_size(40, 30);
    const std::string saved = temp.path() + "/saved_anim.dat";
    ASSERT_TRUE(made.save(saved));
    // The saved bytes must match the model exactly: save writes a small count without the escape
    // and a zero lead byte for each frame.
    EXPECT_EQ(header + frame_body(three, false, 3, '\0'), read_file(saved));
    AnimationOptimizedData back;
    EXPECT_TRUE(back.read(saved));
    EXPECT_EQ(3, back.frame_count());
    EXPECT_FALSE(back.read(temp.path() + "/none_anim.dat"));
}

// Damaged frame files: cut at every offset, and counts far beyond the bytes held.
TEST(FrameTables, DamagedFrameFilesFailWithoutAllocating)
{
    TempFolder temp;
    const std::string header = stream_header(temp.path());
    const std::string path = temp.path() + "/cut_anim.dat";
    const std::string whole = header + frame_body(three, true, 3);
    // Every proper prefix is tried, from the empty file through a cut header to one byte short.
    // The whole length is left out, since that file is valid.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        write_file(path, whole.substr(0, cut));
        AnimationOptimizedData data;
        EXPECT_FALSE(data.read(path)) << cut;
        // Frames read before the cut must not remain: a failed read leaves the table empty.
        EXPECT_EQ(0, data.frame_count()) << cut;
    }
    // Unescaped, 0xFFFFFFFE has the same bytes as the escape marker itself. A count of 4 is the
    // closest miss: after three frames just the 8 bytes of the frame size are left, too few for
    // the 25 of another frame.
    for (uint32_t count : {0xFFFFFFFDu, 0xFFFFFFFEu, 0x7FFFFFFFu, 4u}) {
        for (bool escaped : {false, true}) {
            std::string body = frame_body(three, escaped, count);
            write_file(path, header + body);
            AnimationOptimizedData data;
            EXPECT_FALSE(data.read(path)) << count << " " << escaped;
        }
    }
    // Frames and frame sizes no image can have: a negative or inverted area, sides and offsets
    // beyond the largest image side (right - left, position + offset and a spot of that size
    // moved would overflow).
    struct Unsound {
        // The frame goes in as the second of two, and width and height form the frame size at the
        // end of the file. Each row breaks one limit and keeps the other values valid, so a
        // failure names the check that is missing.
        const char* name;
        AnimationFrame frame;
        int32_t width, height;
    } unsound[] = {
        {"left -2, right 2^31-1", {0, 0, -2, 0, 2147483647, 10}, 10, 10},
        {"offset 2^31-1", {2147483647, 0, 0, 0, 10, 10}, 10, 10},
        {"frame height 2^31-1", {0, 0, 0, 0, 10, 10}, 10, 2147483647},
        {"offset -2^31", {0, -2147483647 - 1, 0, 0, 10, 10}, 10, 10},
        {"right before left", {0, 0, 10, 0, 5, 10}, 10, 10},
        {"bottom before top", {0, 0, 0, 10, 10, 5}, 10, 10},
        {"negative top", {0, 0, 0, -1, 10, 10}, 10, 10},
        {"right past the largest side", {0, 0, 0, 0, 16385, 10}, 10, 10},
        {"negative frame width", {0, 0, 0, 0, 10, 10}, -1, 10},
    };
    for (const Unsound& c : unsound) {
        std::string body(1, '\0');
        put_u32(body, 2);
        // A sound frame comes first, so the count of 0 expected below also shows that good frames
        // are dropped along with the bad one.
        for (const AnimationFrame& f : {AnimationFrame{0, 0, 0, 0, 10, 10}, c.frame}) {
            body.push_back('\0');
            for (int32_t v : {f.left, f.top, f.right, f.bottom, f.offset_x, f.offset_y})
                put_u32(body, uint32_t(v));
        }
        put_u32(body, uint32_t(c.width));
        put_u32(body, uint32_t(c.height));
        write_file(path, header + body);
        AnimationOptimizedData data;
        EXPECT_FALSE(data.read(path)) << c.name;
        EXPECT_EQ(0, data.frame_count()) << c.name;
        // The frame size is reset too, so a caller that ignores the result finds an empty table
        // and not half of one.
        EXPECT_EQ(AnimationData::Size(0, 0), data.frame_size()) << c.name;
    }
    // The largest sound values still read.
    {
        std::string body(1, '\0');
        put_u32(body, 1);
        body.push_back('\0');
        // In file order: left 0, top 16384, right 16384, bottom 16384, offsets -16384 and 16384.
        // The limit is inclusive, as 16385 was refused above, and an area of height 0 is allowed
        // since top equals bottom.
        for (int32_t v : {0, 16384, 16384, 16384, -16384, 16384})
            put_u32(body, uint32_t(v));
        put_u32(body, 16384);
        put_u32(body, 0);
        write_file(path, header + body);
        AnimationOptimizedData data;
        ASSERT_TRUE(data.read(path));
        EXPECT_EQ((AnimationFrame{-16384, 16384, 0, 16384, 16384, 16384}), data.frame(0));
        EXPECT_EQ(AnimationData::Size(16384, 0), data.frame_size());
    }

    // The skin falls back to the regular grid for such a file.
    write_file(temp.path() + "/bad_anim.dat", header + frame_body(three, false, 0xFFFFFFFDu));
    // The argument is the image's path; the frame file is found beside it by name, so bad.png
    // leads to bad_anim.dat.
    EXPECT_EQ(nullptr, Skin::load_animation_data(temp.path() + "/bad.png"));
    // No frame file can be used here, so the 10 frames come from the grid of 10 columns and 1 row.
    Skin::AnimationDataPtr grid =
        Skin::animation_data(temp.path() + "/bad.png", AnimationData::Size(100, 10),
                             AnimationData::Size(10, 1));
    EXPECT_EQ(10, grid->frame_count());
    write_file(temp.path() + "/good_anim.dat", header + frame_body(three, false, 3));
    // A grid of 1 by 1 would give one frame, so the answer 3 can only come from the frame file.
    EXPECT_EQ(3, Skin::animation_data(temp.path() + "/good.png", AnimationData::Size(1, 1),
                                      AnimationData::Size(1, 1))
                     ->frame_count());
}

TEST(ResourcePaths, LanguagePathsStayInTheDataFolder)
{
    // The process is the program's folder, which is cut from the front of an absolute path. The
    // row with /opt/mydata/ guards against taking the end of that folder's name for the data
    // folder.
    struct Case {
        const char* path;
        const char* language;
        const char* process;
        const char* expected;
    } cases[] = {
        {"Data/Sounds/Click.ogg", "de", "/opt/game/", "data/de/sounds/click.ogg"},
        {"data/images/logo.png", "de", "/opt/game/", "data/de/images/logo.png"},
        {"data/images/logo.png", "", "/opt/game/", "data//images/logo.png"},
        {"DATA\\images\\a.png", "fr", "/opt/game/", "data/fr\\images\\a.png"},
        {"/opt/mydata/data/x.png", "en", "/opt/mydata/", "data/en/x.png"},
        {"/opt/game/data/x.png", "en", "/opt/game/", "data/en/x.png"},
        // Language ids that are not plain names count as empty.
        {"data/x.png", "../..", "/opt/game/", "data//x.png"},
        {"data/x.png", "a/b", "/opt/game/", "data//x.png"},
        {"data/x.png", "en_GB-1", "/opt/game/", "data/en_GB-1/x.png"},
        {"data/x.png", "abcdefghijabcdefghijabcdefghijabc", "/", "data//x.png"},
        {"images/x.png", "en", "/opt/game/", "images/x.png"},
    };
    // The path is lower-cased but the language id keeps its case, as en_GB-1 shows. An empty or
    // refused id leaves two slashes in a row, an id of 33 characters is refused, backslashes after
    // the data folder stay, and a path outside it gets no language at all.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, resource_local_path(c.path, c.language, c.process)) << c.path;

    // The language goes before the extension. In the next check the dot belongs to the folder x.y,
    // so the name counts as having no extension and the language goes to the end.
    EXPECT_EQ("xml/resource_en.xml", localized_file_name("xml/resource.xml", "en"));
    EXPECT_EQ("x.y/file_en", localized_file_name("x.y/file", "en"));
    EXPECT_EQ("data/fonts/main.txt", normalize_resource_path("Data\\Fonts\\Main.txt"));
}

TEST(ParticleRecords, ReadFieldByFieldAndScaled)
{
    TempFolder temp;
    std::string record;
    put_u32(record, 0xDEADBEEF);  // image slot, not read
    // The emission, followed by five floats that are read unscaled: lifetime, life_min, life_max,
    // direction and spread.
    put_u32(record, 150);
    for (float f : {-1.0f, 0.5f, 1.5f, 0.25f, 3.0f})
        put_f32(record, f);
    // The first byte is the flag read as relative; the other three fill it up to four bytes and
    // hold junk on purpose.
    record += std::string("\x01\xAA\xBB\xCC", 4);
    for (int i = 0; i < 8; ++i)
        put_f32(record, 100.0f * float(i + 1));
    for (int i = 0; i < 16; ++i)
        put_f32(record, 0.5f + float(i));
    // The parts add up to 4 + 4 + 20 + 4 + 32 + 64 = 128 bytes. If this fails, the record built
    // here and the reader disagree on the layout and the checks below mean nothing.
    ASSERT_EQ(size_t(particle_record_size), record.size());
    const std::string path = temp.path() + "/spark.psi";
    // Bytes after the record are ignored, so a longer file still reads.
    write_file(path, record + "trailing");
    ParticleSystemInfo info = read_particle_system_info(path);
    EXPECT_EQ(150, info.emission);
    EXPECT_EQ(-1.0f, info.lifetime);
    EXPECT_EQ(0.5f, info.life_min);
    EXPECT_EQ(1.5f, info.life_max);
    EXPECT_EQ(0.25f, info.direction);
    EXPECT_EQ(3.0f, info.spread);
    EXPECT_TRUE(info.relative);
    // These eight fields are divided by 100 on reading: 100 to 800 in the file become 1 to 8.
    const float scaled[8] = {info.speed_min,  info.speed_max,  info.gravity_min,    info.gravity_max,
                             info.radial_min, info.radial_max, info.tangential_min, info.tangential_max};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(float(i + 1), scaled[i]) << i;
    // The last sixteen floats are not scaled. Float number i holds i + 0.5, so each expected value
    // tells its place: 4.5 is the fifth float and 15.5 the last.
    EXPECT_EQ(0.5f, info.size_start);
    EXPECT_EQ(4.5f, info.spin_end);
    EXPECT_EQ(6.5f, info.color_start[0]);
    EXPECT_EQ(13.5f, info.color_end[3]);
    EXPECT_EQ(15.5f, info.alpha_variation);
    EXPECT_EQ(nullptr, info.image);

    // Short files and missing files give the zeroed record.
    for (size_t cut : {size_t(0), size_t(4), size_t(127)}) {
        // The cuts give an empty file, one that ends after the image slot and one that is a single
        // byte short.
        write_file(path, record.substr(0, cut));
        ParticleSystemInfo part;
        // A value other than zero beforehand shows that the reader clears the caller's record,
        // rather than leaving it as it was when the file is too short.
        part.emission = 99;
        read_particle_system_info(part, path);
        EXPECT_EQ(0, part.emission) << cut;
        EXPECT_EQ(0.0f, part.speed_max) << cut;
        EXPECT_FALSE(part.relative) << cut;
    }
    EXPECT_EQ(0, read_particle_system_info(temp.path() + "/none.psi").emission);
}

} // namespace
