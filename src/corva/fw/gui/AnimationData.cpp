#include "corva/fw/gui/AnimationData.h"

#include "corva/io/FStream.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/pak/PakIFStream.h"
#include "framework/pak/PakInterface.h"

#include <algorithm>
#include <limits>

namespace corva {
namespace fw {

namespace {
// The bytes of one frame record in the file: a lead byte, then six 32-bit values.
constexpr uint64_t frame_bytes = 1 + 6 * 4;
// The frame width and height at the end of the file.
constexpr uint64_t tail_bytes = 2 * 4;

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// A frame of a file is an area of an image (no image is larger than the largest side a reader
// accepts) drawn at most that far from the frame's origin. A file with anything else is
// damaged: its values would overflow the drawing's arithmetic.
bool sound_frame(const AnimationFrame& f)
{
    const int32_t side = ::ImageLib::kMaxSide;
    return within(f.left, 0, side) && within(f.right, f.left, side) && within(f.top, 0, side) &&
           within(f.bottom, f.top, side) && within(f.offset_x, -side, side) &&
           within(f.offset_y, -side, side);
}
} // namespace

AnimationData::~AnimationData() {}

int32_t AnimationData::frame_count() const { return int32_t(frames_.size()); }

const AnimationData::Size& AnimationData::frame_size() const { return size_; }

const AnimationFrame& AnimationData::frame(int32_t index) const
{
    if (uint32_t(index) < uint32_t(frames_.size()))
        return frames_[size_t(index)];
    zero_ = AnimationFrame();
    return zero_;
}

AnimationRegularData::AnimationRegularData(const Pax::Image& image)
{
    build(image.mWidth, image.mHeight, image.mNumCols, image.mNumRows);
}

AnimationRegularData::AnimationRegularData(const Size& size, const Size& grid)
{
    build(size.first, size.second, grid.first, grid.second);
}

void AnimationRegularData::build(int32_t width, int32_t height, int32_t columns, int32_t rows)
{
    // A grid needs at least one column and one row.
    columns_ = std::max<int32_t>(columns, 1);
    rows_ = std::max<int32_t>(rows, 1);
    size_ = Size(width / columns_, height / rows_);
    frames_.clear();
}

int32_t AnimationRegularData::frame_count() const
{
    return int32_t(std::min<int64_t>(int64_t(columns_) * rows_, std::numeric_limits<int32_t>::max()));
}

const AnimationFrame& AnimationRegularData::frame(int32_t index) const
{
    if (uint32_t(index) >= uint32_t(frame_count()))
        return AnimationData::frame(index);
    // Frames run down each column: index = column * rows + row. Within the grid
    // (column + 1) * w never passes the width, so nothing overflows.
    const int32_t x = index / rows_, y = index % rows_;
    const int32_t w = size_.first, h = size_.second;
    current_ = AnimationFrame();
    current_.left = x * w;
    current_.top = y * h;
    current_.right = (x + 1) * w;
    current_.bottom = (y + 1) * h;
    return current_;
}

AnimationOptimizedData::AnimationOptimizedData() {}

bool AnimationOptimizedData::read(const std::string& file_name)
{
    frames_.clear();
    size_ = Size(0, 0);
    if (!paklib::PakFileExists(file_name))
        return false;
    PakIFStream in(file_name);
    if (!in.is_open() || !in.good())
        return false;
    uint8_t lead = 0;
    uint32_t count = 0;
    in.read_1(lead);
    in.read_4(count);
    if (count == 0xFFFFFFFEu)
        in.read_4(count);
    // The count is bounded by the bytes the file still holds before anything is made.
    if (!in.good() || !in.check_remaining(uint64_t(count) * frame_bytes + tail_bytes)) {
        frames_.clear();
        return false;
    }
    frames_.assign(count, AnimationFrame());
    bool sound = true;
    for (AnimationFrame& f : frames_) {
        in.read_1(lead);
        in.read_4(f.left);
        in.read_4(f.top);
        in.read_4(f.right);
        in.read_4(f.bottom);
        in.read_4(f.offset_x);
        in.read_4(f.offset_y);
        sound = sound && sound_frame(f);
    }
    int32_t width = 0, height = 0;
    in.read_4(width);
    in.read_4(height);
    if (!in.good() || !sound || !within(width, 0, ::ImageLib::kMaxSide) ||
        !within(height, 0, ::ImageLib::kMaxSide)) {
        frames_.clear();
        return false;
    }
    size_ = Size(width, height);
    return true;
}

bool AnimationOptimizedData::save(const std::string& file_name) const
{
    io::OFStream out(file_name.c_str());
    if (!out.good())
        return false;
    out.write_1(uint8_t(0));
    out.write_4(uint32_t(frames_.size()));
    for (const AnimationFrame& f : frames_) {
        if (!out.good())
            break;
        out.write_1(uint8_t(0));
        out.write_4(f.left);
        out.write_4(f.top);
        out.write_4(f.right);
        out.write_4(f.bottom);
        out.write_4(f.offset_x);
        out.write_4(f.offset_y);
    }
    out.write_4(size_.first);
    out.write_4(size_.second);
    return out.good() && out.close();
}

void AnimationOptimizedData::add_frame(const AnimationFrame& frame) { frames_.push_back(frame); }

void AnimationOptimizedData::set_frame_size(int32_t width, int32_t height)
{
    size_ = Size(width, height);
}

} // namespace fw
} // namespace corva
