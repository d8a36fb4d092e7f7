#pragma once
// Spots of short texts that need no line breaking: one string rendered once into a cached image,
// a table of text cells, and the static control that shows one string.

#include "corva/fw/gui/BasicStatic.h"
#include "corva/fw/gui/BasicSpot.h"

#include "framework/graphics/Color.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Pax {
class Font;
class Graphics;
} // namespace Pax

namespace corva {
namespace fw {

// One line of text with a margin of 10 pixels on each side, drawn from a cached image that is
// rebuilt only after a change of text, font or colour.
class StringSpot : public BasicSpot {
public:
    StringSpot();
    ~StringSpot() override;

    void set_text(const std::wstring& text);
    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_color(const Pax::Color& color);
    // Draws the string centred on the spot's left edge from now on.
    void set_centered();
    void set_angle(float angle);

    const std::wstring& text() const;
    const boost::shared_ptr<Pax::Font>& font() const;
    const Pax::Color& color() const;
    bool is_centered() const;
    // (text width + 20, font height); (0, 0) without text or font.
    math::Dimensions2<int> text_dimensions() const;

protected:
    void on_draw(Pax::Graphics* g) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A grid of text cells, each with its own width, height, alignment, font and colour. Rows
// advance by the height of their first cell.
class StringTableSpot : public BasicSpot {
public:
    struct Cell {
        int width = 0;
        int height = 0;
        std::wstring text;
        int alignment = 0;
        boost::shared_ptr<Pax::Font> font;
        Pax::Color color;
    };
    typedef std::vector<Cell> Row;
    // Selects every row or every column.
    static const unsigned all = unsigned(-1);

    StringTableSpot();
    ~StringTableSpot() override;

    // Font and colour of the cells made from now on.
    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_color(const Pax::Color& color);
    // Rows beyond the count go; kept rows keep their cells; new rows get `columns` cells.
    void resize(int rows, int columns);
    void set_column_width(unsigned column, int width);
    void set_row_height(unsigned row, int height);
    // 0 left; 1 centred on the cell's right edge; 2 right; other values left.
    void set_cell_alignment(unsigned row, unsigned column, int alignment);
    void set_cell_text(unsigned row, unsigned column, const std::wstring& text);

    const std::vector<Row>& rows() const;

protected:
    void on_draw(Pax::Graphics* g) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The static control of one string spot at its origin.
class StaticString : public BasicStatic {
public:
    StaticString();
    explicit StaticString(Control* parent);
    StaticString(Control* parent, const std::string& skin_path);
    explicit StaticString(const std::string& skin_path);
    ~StaticString() override;

    void set_text(const std::wstring& text);
    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_color(const Pax::Color& color);
    const boost::shared_ptr<Pax::Font>& font() const;
    math::Dimensions2<int> text_dimensions() const;
    // Centres the string in the control: the spot draws centred on half the control's width.
    void center_text();
    StringSpot& string_spot();

    bool is_property_editable() const override;
    void on_draw(Pax::Graphics* g) override;

protected:
    // The spot takes its text size; the control keeps the size it is given.
    void correct_dimensions(math::Dimensions2<int>& d) override;
    void on_resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
