#pragma once
// A spot that draws one image at its rectangle: cut to the rectangle or centred in it, scaled
// about the image's centre, tinted and mirrored; and the static control that shows one.

#include "corva/fw/gui/BasicSpot.h"
#include "corva/fw/gui/BasicStatic.h"

#include "framework/graphics/Color.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
} // namespace Pax

namespace corva {
namespace fw {

class ImageSpot : public BasicSpot {
public:
    ImageSpot();
    ~ImageSpot() override;

    void set_image(const boost::shared_ptr<Pax::Image>& image);
    const boost::shared_ptr<Pax::Image>& image() const;
    // (0, 0) without an image.
    math::Dimensions2<int> image_dimensions() const;
    void set_color(const Pax::Color& color);
    const Pax::Color& color() const;
    void set_scale(float scale);
    float scale() const;
    void set_centered(bool centered);
    void set_mirrored(bool mirrored);
    bool is_mirrored() const;
    // A stored sub-rectangle, only read back: drawing always uses the whole image.
    void set_source_rect(int x, int y, int width, int height);
    void clear_source_rect();
    // The stored sub-rectangle, or the whole image when none is stored.
    Pax::Rect source_rect() const;

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class StaticImage : public BasicStatic {
public:
    StaticImage();
    explicit StaticImage(Control* parent);
    // The skin path is also the image path.
    StaticImage(const std::string& path, const std::string& property_manager_id);
    StaticImage(Control* parent, const std::string& path, const std::string& property_manager_id);
    ~StaticImage() override;

    // A non-null image also gives the control its size.
    void set_image(const boost::shared_ptr<Pax::Image>& image);
    const boost::shared_ptr<Pax::Image>& image() const;
    math::Dimensions2<int> image_dimensions() const;
    void set_scale(float scale);
    float scale() const;
    void set_mirrored(bool mirrored);
    bool is_mirrored() const;
    const std::string& image_path() const;
    void set_image_path(const std::string& path);
    ImageSpot& image_spot();

    bool is_property_editable() const override;
    void on_draw(Pax::Graphics* g) override;

protected:
    void on_resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
