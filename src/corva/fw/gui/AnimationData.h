#pragma once
// Frame tables of 2D sprite-sheet animations: a regular grid over an image, or an optimised table
// read from a "_anim.dat" file that gives each frame its own source rectangle and offset.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Pax {
class Image;
}

namespace corva {
namespace fw {

// Where a frame is drawn (offset) and which area of the image it shows (right, bottom exclusive).
struct AnimationFrame {
    int32_t offset_x = 0;
    int32_t offset_y = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const AnimationFrame& o) const
    {
        return offset_x == o.offset_x && offset_y == o.offset_y && left == o.left && top == o.top &&
               right == o.right && bottom == o.bottom;
    }
};

class AnimationData {
public:
    typedef std::pair<int32_t, int32_t> Size;

    virtual ~AnimationData();
    virtual int32_t frame_count() const;
    virtual const Size& frame_size() const;
    // The frame of the index; an index outside the table gives a record of zeros.
    virtual const AnimationFrame& frame(int32_t index) const;

protected:
    std::vector<AnimationFrame> frames_;
    Size size_{0, 0};

private:
    mutable AnimationFrame zero_;
};

class AnimationRegularData : public AnimationData {
public:
    // The grid of the image's width and height in its columns and rows.
    explicit AnimationRegularData(const Pax::Image& image);
    // The grid of a size (width, height) in (columns, rows); counts below 1 count as 1.
    AnimationRegularData(const Size& size, const Size& grid);

    // Columns times rows (at most the largest 32-bit count).
    int32_t frame_count() const override;
    // A grid's frames follow from its size, so none is stored: any grid costs nothing to make.
    // The record returned is valid until the next call.
    const AnimationFrame& frame(int32_t index) const override;

private:
    void build(int32_t width, int32_t height, int32_t columns, int32_t rows);

    int32_t columns_ = 1;
    int32_t rows_ = 1;
    mutable AnimationFrame current_;
};

class AnimationOptimizedData : public AnimationData {
public:
    AnimationOptimizedData();
    // Reads a frame file through the pak layer. False when the file is missing, cannot be
    // opened, or is damaged (a count larger than the bytes it holds, cut short, or a frame or
    // frame size outside any image: a negative or inverted area, a side or offset beyond the
    // largest image side); the table is then left empty.
    bool read(const std::string& file_name);
    // Writes the frame file; false when it could not be written.
    bool save(const std::string& file_name) const;
    void add_frame(const AnimationFrame& frame);
    void set_frame_size(int32_t width, int32_t height);
};

} // namespace fw
} // namespace corva
