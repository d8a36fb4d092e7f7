/*
 * Draws texts in three forms: a single string, a grid of cells, and a control that shows one
 * string. The single string is measured when its text or font changes and rendered into a cached
 * image by the next draw, so later draws only blit that image. The grid keeps text, font, colour
 * and size in each cell and draws its strings directly every time. The control wraps the single
 * string: it loads text, font and colour from its skin path and passes setters and drawing on to
 * it.
 */
#include "corva/fw/gui/StringSpot.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <stdexcept>

namespace corva {
namespace fw {

// ---------------------------------------------------------------------------------------------
// StringSpot

struct StringSpot::Impl {
    // The extra 20 pixels leave a margin of 10 on each side, since on_draw starts the text at x =
    // 10. A text 80 wide thus gives an image 100 wide. Without text or font the size is 0 by 0.
    void measure()
    {
        if (font && !text.empty())
            size = math::Dimensions2<int>(font->StringWidth(text) + 20, font->GetHeight());
        else
            size = math::Dimensions2<int>(0, 0);
    }

    std::wstring text;
    boost::shared_ptr<Pax::Font> font;
    Pax::Color color = Pax::Color(0, 0, 0, 255);
    bool centered = false;
    float angle = 0.0f;
    std::unique_ptr<Pax::MemoryImage> cache;
    math::Dimensions2<int> size;
};

StringSpot::StringSpot() : impl_(new Impl) {}

StringSpot::~StringSpot() = default;

void StringSpot::set_text(const std::wstring& text)
{
    if (text == impl_->text)
        return;
    impl_->text = text;
    impl_->measure();
    impl_->cache.reset();
}

// Compares the pointers, not the fonts' contents: a font altered in place and set again keeps the
// old size and image.
void StringSpot::set_font(const boost::shared_ptr<Pax::Font>& font)
{
    if (font == impl_->font)
        return;
    impl_->font = font;
    impl_->measure();
    impl_->cache.reset();
}

// The colour is baked into the cached image, so a new one drops it; the size does not depend on
// colour and needs no new measuring.
void StringSpot::set_color(const Pax::Color& color)
{
    if (!(color == impl_->color))
        impl_->cache.reset();
    impl_->color = color;
}

// Centring and angle are applied while the image is blitted, so neither needs to drop the cache.
void StringSpot::set_centered() { impl_->centered = true; }
void StringSpot::set_angle(float angle) { impl_->angle = angle; }
const std::wstring& StringSpot::text() const { return impl_->text; }
const boost::shared_ptr<Pax::Font>& StringSpot::font() const { return impl_->font; }
const Pax::Color& StringSpot::color() const { return impl_->color; }
bool StringSpot::is_centered() const { return impl_->centered; }
math::Dimensions2<int> StringSpot::text_dimensions() const { return impl_->size; }

void StringSpot::on_draw(Pax::Graphics* g)
{
    Impl& d = *impl_;
    if (!g || d.text.empty() || !d.font)
        return;
    if (!d.cache) {
        // A font without height gives nothing to render.
        if (d.size.width <= 0 || d.size.height <= 0)
            return;
        std::unique_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
        image->Create(d.size.width, d.size.height);
        Pax::Graphics ig(image.get());
        d.font->DrawString(&ig, 10, d.font->GetAscent(), d.text, d.color,
                           Pax::Rect(0, 0, d.size.width, d.font->GetHeight()));
        d.cache = std::move(image);
    }
    Pax::MemoryImage* cache = d.cache.get();
    const math::Rect2<int>& r = rect();
    // No more than the spot's own width is shown: an image 100 wide in a spot 60 wide shows its
    // left 60 pixels. When centred, the rectangle's left marks the middle, so with left at 200
    // those pixels start at 170.
    const int source_width = std::min(dimensions().width, cache->mWidth);
    const int x = d.centered ? r.left - source_width / 2 : r.left;
    if (d.angle == 0.0f) {
        if (source_width > 0)
            g->DrawImage(cache, x, r.top, Pax::Rect(0, 0, source_width, cache->mHeight));
    } else {
        g->DrawImageWithRotation(cache, float(x), float(r.top), d.angle, float(cache->mWidth / 2),
                                 float(cache->mHeight / 2));
    }
}

// ---------------------------------------------------------------------------------------------
// StringTableSpot

struct StringTableSpot::Impl {
    boost::shared_ptr<Pax::Font> font;
    Pax::Color color = Pax::Color(0, 0, 0, 255);
    std::vector<Row> rows;

    Cell new_cell() const
    {
        Cell c;
        c.font = font;
        c.color = color;
        return c;
    }
    Cell& cell(unsigned row, unsigned column)
    {
        if (row >= rows.size() || column >= rows[row].size())
            throw std::out_of_range("StringTableSpot: no such cell");
        return rows[row][column];
    }
};

StringTableSpot::StringTableSpot() : impl_(new Impl) {}

StringTableSpot::~StringTableSpot() = default;

// Font and colour are copied into cells as resize creates them. Cells already there keep theirs,
// so both must be set before the resize that should use them.
void StringTableSpot::set_font(const boost::shared_ptr<Pax::Font>& font) { impl_->font = font; }
void StringTableSpot::set_color(const Pax::Color& color) { impl_->color = color; }
const std::vector<StringTableSpot::Row>& StringTableSpot::rows() const { return impl_->rows; }

// Only added rows get the given column count; rows that stay keep their cells and length. After
// resize(2, 3) and resize(4, 5) the first two rows have 3 cells and the last two have 5. Negative
// counts act as zero.
void StringTableSpot::resize(int rows, int columns)
{
    const size_t count = rows > 0 ? size_t(rows) : 0;
    const size_t old = impl_->rows.size();
    impl_->rows.resize(count);
    for (size_t i = old; i < count; ++i)
        impl_->rows[i].assign(columns > 0 ? size_t(columns) : 0, impl_->new_cell());
}

// Column widths are stored per cell, so the column has to exist in each row; an empty table
// accepts any index.
void StringTableSpot::set_column_width(unsigned column, int width)
{
    for (Row& row : impl_->rows) {
        if (column == all) {
            for (Cell& c : row)
                c.width = width;
            continue;
        }
        if (column >= row.size())
            throw std::out_of_range("StringTableSpot: no such column");
        row[column].width = width;
    }
}

void StringTableSpot::set_row_height(unsigned row, int height)
{
    std::vector<Row>& rows = impl_->rows;
    // A table without rows has nothing to change, whatever the index.
    if (rows.empty())
        return;
    if (row == all) {
        for (Row& r : rows)
            for (Cell& c : r)
                c.height = height;
        return;
    }
    if (row >= rows.size())
        throw std::out_of_range("StringTableSpot: no such row");
    // Rows can differ in length, so the count is held to the shorter of this row and the first
    // one, which keeps the index within the row.
    const size_t n = std::min(rows.front().size(), rows[row].size());
    for (size_t i = 0; i < n; ++i)
        rows[row][i].height = height;
}

void StringTableSpot::set_cell_alignment(unsigned row, unsigned column, int alignment)
{
    std::vector<Row>& rows = impl_->rows;
    if (rows.empty())
        return;
    if (row == all) {
        for (Row& r : rows) {
            if (column >= r.size())
                throw std::out_of_range("StringTableSpot: no such column");
            r[column].alignment = alignment;
        }
        return;
    }
    impl_->cell(row, column).alignment = alignment;
}

void StringTableSpot::set_cell_text(unsigned row, unsigned column, const std::wstring& text)
{
    impl_->cell(row, column).text = text;
}

void StringTableSpot::on_draw(Pax::Graphics* g)
{
    if (!g || impl_->rows.empty())
        return;
    const math::Rect2<int>& r = rect();
    int y = r.top;
    for (Row& row : impl_->rows) {
        int x = r.left;
        for (Cell& c : row) {
            if (c.font) {
                // Alignment 2 ends the text at the cell's right edge: a text 30 wide in a cell 100
                // wide starts 70 pixels in. Values other than 1 and 2 start it at the left edge.
                int dx = 0;
                if (c.alignment == 1)
                    dx = c.width - c.font->StringWidth(c.text) / 2;
                else if (c.alignment == 2)
                    dx = c.width - c.font->StringWidth(c.text);
                c.font->DrawString(g, x + dx, y + c.font->GetAscent(), c.text, c.color, Pax::Rect(0, 0, 0, 0));
            }
            // A cell without a font draws nothing but still takes its width, so the cells after it
            // stay in their columns.
            x += c.width;
        }
        // The first cell alone decides how far the next row moves down; an empty row takes no
        // height.
        if (!row.empty())
            y += row.front().height;
    }
}

// ---------------------------------------------------------------------------------------------
// StaticString

struct StaticString::Impl {
    explicit Impl(StaticString* o) : owner(o) {}
    void load(const std::string& path);

    StringSpot spot;
    StaticString* owner;
};

void StaticString::Impl::load(const std::string& path)
{
    // Done before the skin is looked up, so the spot has the control's size even without a skin.
    // Its width limits how much of the text is drawn.
    spot.set_dimensions(owner->dimensions());
    Skin* s = skin();
    if (!s)
        return;
    spot.set_text(s->text(path));
    Skin::FontPtr font;
    try {
        // A null result leads to the second lookup under the same id, while an exception skips it
        // and leaves the font null.
        font = s->path_font(path + "/font");
        if (!font)
            font = s->font(path + "/font");
    } catch (...) {
        // A string without its font draws nothing; the skin reports what it could not find.
    }
    spot.set_font(font);
    spot.set_color(s->color(path));
}

StaticString::StaticString() : impl_(new Impl(this)) {}

StaticString::StaticString(Control* parent)
    : BasicStatic(parent, std::string(), names::lang_property_manager_id), impl_(new Impl(this))
{
}

StaticString::StaticString(Control* parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path, names::lang_property_manager_id), impl_(new Impl(this))
{
    if (!skin_path.empty())
        impl_->load(skin_path);
}

StaticString::StaticString(const std::string& skin_path)
    : BasicStatic(skin_path, names::lang_property_manager_id), impl_(new Impl(this))
{
    if (!skin_path.empty())
        impl_->load(skin_path);
}

StaticString::~StaticString() = default;

void StaticString::set_text(const std::wstring& text) { impl_->spot.set_text(text); }
void StaticString::set_font(const boost::shared_ptr<Pax::Font>& font) { impl_->spot.set_font(font); }
void StaticString::set_color(const Pax::Color& color) { impl_->spot.set_color(color); }
const boost::shared_ptr<Pax::Font>& StaticString::font() const { return impl_->spot.font(); }
math::Dimensions2<int> StaticString::text_dimensions() const { return impl_->spot.text_dimensions(); }
StringSpot& StaticString::string_spot() { return impl_->spot; }

// Puts the spot's left at half the control's present width and lets the spot draw around it. In a
// control 200 wide, with 80 pixels of text image shown, left becomes 100 and drawing starts at 60.
// The top is kept.
void StaticString::center_text()
{
    impl_->spot.set_centered();
    impl_->spot.set_position(math::Point2<int>(dimensions().width / 2, impl_->spot.rect().top));
}

bool StaticString::is_property_editable() const { return true; }
void StaticString::on_draw(Pax::Graphics* g) { impl_->spot.draw(g); }
// The proposed size is left unchanged; the call serves to widen the spot to its whole text, so
// that drawing does not cut it.
void StaticString::correct_dimensions(math::Dimensions2<int>&) { impl_->spot.set_dimensions(impl_->spot.text_dimensions()); }
void StaticString::on_resized() {}

} // namespace fw
} // namespace corva
