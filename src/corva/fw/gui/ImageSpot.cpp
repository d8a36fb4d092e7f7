/*
 * Draws one image at a spot's rectangle through a graphics context, and wraps such a spot in a
 * static control that finds its image by skin path. The control keeps no image of its own: its
 * image, scale and mirror calls go to the spot. A path reaches the spot through reload(), and the
 * control's size through both reload() and on_resized(). Drawing the control runs the base
 * control's drawing first and the spot's after it, so the image lies on top.
 */
#include "corva/fw/gui/ImageSpot.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

#include <algorithm>

namespace corva {
namespace fw {

// ---------------------------------------------------------------------------------------------
// ImageSpot

struct ImageSpot::Impl {
    boost::shared_ptr<Pax::Image> image;
    Pax::Rect source;
    bool has_source = false;
    bool centered = false;
    Pax::Color color = Pax::Color(255, 255, 255, 255);
    float scale = 1.0f;
    bool mirrored = false;
};

ImageSpot::ImageSpot() : impl_(new Impl) {}

ImageSpot::~ImageSpot() = default;

void ImageSpot::set_image(const boost::shared_ptr<Pax::Image>& image) { impl_->image = image; }
const boost::shared_ptr<Pax::Image>& ImageSpot::image() const { return impl_->image; }

math::Dimensions2<int> ImageSpot::image_dimensions() const
{
    if (!impl_->image)
        return math::Dimensions2<int>(0, 0);
    return math::Dimensions2<int>(impl_->image->mWidth, impl_->image->mHeight);
}

void ImageSpot::set_color(const Pax::Color& color) { impl_->color = color; }
const Pax::Color& ImageSpot::color() const { return impl_->color; }
void ImageSpot::set_scale(float scale) { impl_->scale = scale; }
float ImageSpot::scale() const { return impl_->scale; }
void ImageSpot::set_centered(bool centered) { impl_->centered = centered; }
void ImageSpot::set_mirrored(bool mirrored) { impl_->mirrored = mirrored; }
bool ImageSpot::is_mirrored() const { return impl_->mirrored; }

void ImageSpot::set_source_rect(int x, int y, int width, int height)
{
    impl_->source = Pax::Rect(x, y, width, height);
    impl_->has_source = true;
}

// Only the flag is dropped; the old rectangle stays stored but source_rect() no longer returns it.
void ImageSpot::clear_source_rect() { impl_->has_source = false; }

Pax::Rect ImageSpot::source_rect() const
{
    if (impl_->has_source)
        return impl_->source;
    const math::Dimensions2<int> d = image_dimensions();
    return Pax::Rect(0, 0, d.width, d.height);
}

void ImageSpot::on_resized() { BasicSpot::on_resized(); }

void ImageSpot::on_draw(Pax::Graphics* g)
{
    const Impl& d = *impl_;
    Pax::Image* image = d.image.get();
    if (!g || !image)
        return;
    const math::Rect2<int>& r = rect();
    const math::Dimensions2<int> size = dimensions();
    const int w = image->mWidth, h = image->mHeight;
    int x = r.left, y = r.top;
    // Half the free room goes before the image: a 40 wide image in a 100 wide spot starts 30 to
    // the right of the spot's left edge.
    if (d.centered) {
        x = r.left + (size.width - w) / 2;
        y = r.top + (size.height - h) / 2;
    }
    // Opaque white would change nothing in the image, so then the context is left alone and
    // whatever colour and tint flag the caller has set stay in force.
    const bool tint = !(d.color == Pax::Color(255, 255, 255, 255));
    const Pax::Color old_color = g->GetColor();
    const bool old_tint = g->GetTintImages();
    if (tint) {
        g->SetColor(d.color);
        g->SetTintImages(true);
    }
    const double s = d.scale;
    // The exact comparison sends the default scale down the unscaled branch. The scaled branch
    // does not cut to the spot's rectangle. With x = 10, w = 100 and s = 0.5 the left edge is
    // int(35.5) = 35 and the width int(50.5) = 50, so the centre stays at 60.
    if (d.scale != 1.0f) {
        // Truncation toward zero of each term keeps the scaled image about its centre.
        const Pax::Rect dest(int(x + (1.0 - s) * w * 0.5 + 0.5), int(y + (1.0 - s) * h * 0.5 + 0.5),
                             int(w * s + 0.5), int(h * s + 0.5));
        g->DrawImageFlipped(image, dest, Pax::Rect(0, 0, w, h), d.mirrored);
    } else {
        // Cuts from the image's right and bottom: a 50 wide image in a 30 wide spot shows its left
        // 30 columns. A larger spot does not stretch the image, and a spot without area draws
        // nothing.
        const Pax::Rect source(0, 0, std::min(size.width, w), std::min(size.height, h));
        if (source.mWidth > 0 && source.mHeight > 0)
            g->DrawImageFlipped(image, x, y, source, d.mirrored);
    }
    // The context is shared with whatever draws next, so the changed colour and flag must be put
    // back under the same condition that set them.
    if (tint) {
        g->SetColor(old_color);
        g->SetTintImages(old_tint);
    }
}

// ---------------------------------------------------------------------------------------------
// StaticImage

struct StaticImage::Impl {
    // The owner holds this object through impl_, so the plain back pointer stays valid for as long
    // as the object lives.
    explicit Impl(StaticImage* o, const std::string& p) : owner(o), path(p) {}
    void reload();

    StaticImage* owner;
    std::string path;
    ImageSpot spot;
};

// Tries the path as an image path first and as a lookup name second. Without a skin the spot's
// image is cleared.
void StaticImage::Impl::reload()
{
    // An empty path leaves both the spot's image and its size as they are.
    if (path.empty())
        return;
    Skin::ImagePtr image;
    if (Skin* s = skin()) {
        image = s->path_image(path);
        if (!image)
            image = s->lookup_image(path);
    }
    spot.set_image(image);
    // A resize during the base constructors cannot reach this class's on_resized(), so the size is
    // copied here as well.
    spot.set_dimensions(owner->dimensions());
}

StaticImage::StaticImage() : impl_(new Impl(this, std::string()))
{
    impl_->reload();
}

StaticImage::StaticImage(Control* parent)
    : BasicStatic(parent, std::string(), names::lang_property_manager_id), impl_(new Impl(this, std::string()))
{
    impl_->reload();
}

StaticImage::StaticImage(const std::string& path, const std::string& property_manager_id)
    : BasicStatic(path, property_manager_id), impl_(new Impl(this, path))
{
    impl_->reload();
}

StaticImage::StaticImage(Control* parent, const std::string& path, const std::string& property_manager_id)
    : BasicStatic(parent, path, property_manager_id), impl_(new Impl(this, path))
{
    impl_->reload();
}

StaticImage::~StaticImage() = default;

// A null image clears the picture but keeps the control's size. The stored path does not change,
// so set_image_path() with that same path returns early and keeps the image given here.
void StaticImage::set_image(const boost::shared_ptr<Pax::Image>& image)
{
    impl_->spot.set_image(image);
    if (image)
        Control::set_dimensions(math::Dimensions2<int>(image->mWidth, image->mHeight));
}

const boost::shared_ptr<Pax::Image>& StaticImage::image() const { return impl_->spot.image(); }
math::Dimensions2<int> StaticImage::image_dimensions() const { return impl_->spot.image_dimensions(); }
void StaticImage::set_scale(float scale) { impl_->spot.set_scale(scale); }
float StaticImage::scale() const { return impl_->spot.scale(); }
void StaticImage::set_mirrored(bool mirrored) { impl_->spot.set_mirrored(mirrored); }
bool StaticImage::is_mirrored() const { return impl_->spot.is_mirrored(); }
const std::string& StaticImage::image_path() const { return impl_->path; }
ImageSpot& StaticImage::image_spot() { return impl_->spot; }

void StaticImage::set_image_path(const std::string& path)
{
    if (path == impl_->path)
        return;
    impl_->path = path;
    impl_->reload();
}

bool StaticImage::is_property_editable() const { return true; }

// The base call goes straight to Control.
void StaticImage::on_draw(Pax::Graphics* g)
{
    Control::on_draw(g);
    impl_->spot.draw(g);
}

void StaticImage::on_resized()
{
    Control::on_resized();
    impl_->spot.set_dimensions(dimensions());
}

} // namespace fw
} // namespace corva
