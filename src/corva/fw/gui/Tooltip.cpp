/*
 * Draws a bubble around one content control from a single border image cut into nine pieces: the
 * corners keep their size while the edges and the centre stretch. Properties supply the border
 * insets and the padding, and their updaters only store values and set dirty flags. The work is
 * done in refresh, which on_draw runs before rendering: it builds the frame objects, lays out the
 * content, computes the mirroring and places the pieces, in that order. The text variant fills the
 * content with a wrapped text, sizes the bubble around it and reacts to presses through a handler.
 */
#include "corva/fw/gui/Tooltip.h"

#include "corva/Profiler.h"
#include "corva/Strings.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include "animation/a3d/Animation.h"
#include "animation/math/Math.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <vector>

namespace corva {
namespace fw {

namespace {

// The nine pieces, in the order their source rectangles are kept and their objects are made.
enum Piece { left, top, right, bottom, left_top, right_top, left_bottom, right_bottom, center, piece_count };
// Indexed by Piece, so both must keep the same order. build_frame gives these names to the objects
// and place_pieces finds the objects by them.
const char* const piece_names[piece_count] = {"left",     "top",       "right",       "bottom",      "left_top",
                                              "right_top", "left_bottom", "right_bottom", "center"};
// Objects are appended in this order.
const Piece build_order[piece_count] = {left, top, right, bottom, center, left_top, right_top, left_bottom, right_bottom};
// And placed in this one.
const Piece place_order[piece_count] = {left_top, right_top, left_bottom, right_bottom, left, top, right, bottom, center};

// A source rectangle in pixels of the border image. Its size is also the unscaled size of the
// piece's quad.
struct PieceRect {
    float x = 0, y = 0, width = 0, height = 0;
};

int application_width()
{
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? app->GetAppWidth() : 0;
}

// Two triangles over the piece's source rectangle, centred on the object's origin.
void add_quad(a3d::Mesh& mesh, const PieceRect& r, float image_w, float image_h)
{
    // With the origin in the middle, scaling leaves the quad's centre in place, which is why
    // place_pieces works with centre points.
    const float l = -r.width / 2, t = -r.height / 2, rt = r.width / 2, b = r.height / 2;
    // Pixels become fractions of the image: a piece at x 8 with width 48 in an image 64 wide runs
    // from 0.125 to 0.875. The image size must not be 0, which build_frame checks before the call.
    const float u0 = r.x / image_w, v0 = r.y / image_h;
    const float u1 = (r.x + r.width) / image_w, v1 = (r.y + r.height) / image_h;
    const std::uint32_t white = 0xFFFFFFFFu;
    // Taken from the index count, which equals the vertex count because each quad adds six of
    // both.
    const std::uint16_t base = static_cast<std::uint16_t>(mesh.indices.size());
    const a3d::Vertex corners[6] = {{l, t, 0, u0, v0, white},  {l, b, 0, u0, v1, white},
                                    {rt, t, 0, u1, v0, white}, {rt, b, 0, u1, v1, white},
                                    {rt, t, 0, u1, v0, white}, {l, b, 0, u0, v1, white}};
    std::vector<a3d::Vertex> vertices = mesh.vertices;
    vertices.insert(vertices.end(), corners, corners + 6);
    std::vector<std::uint16_t> indices = mesh.indices;
    // The triangles use corners 0, 2, 1 and 3, 5, 4: top left, top right, bottom left, then bottom
    // right, bottom left, top right. Both run in the same direction, so they face the same way.
    const std::uint16_t order[6] = {0, 2, 1, 3, 5, 4};
    for (std::uint16_t i : order)
        indices.push_back(static_cast<std::uint16_t>(base + i));
    mesh.vertices = vertices;
    mesh.indices = indices;
}

} // namespace

struct Tooltip::Impl {
    Impl(Tooltip* owner_, const std::string& path, const std::string& manager_id)
        : owner(owner_), skin_path(path), border_holder(path + "/border", manager_id),
          padding_holder(path + "/padding", manager_id)
    {}

    void read_properties();
    void build_frame();
    void place_pieces();
    void update_transform();
    void refresh();

    Tooltip* owner;
    // Insets in image pixels. They cut the source image and also give the edge thickness on
    // screen, and flips leave them unchanged.
    float border[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int padding[4] = {0, 0, 0, 0};  // effective: already exchanged by the flips
    boost::shared_ptr<Pax::Image> border_image;
    boost::shared_ptr<Control> content;
    std::string skin_path;
    bool flipped_h = false, flipped_v = false;
    math::Matrix4<float> transform;
    // Filled by build_frame and read by place_pieces, indexed by Piece.
    PieceRect pieces[piece_count];
    // Three levels of stale state: the placement of the pieces, the frame objects themselves, and
    // the content's position with the tooltip's size. A rebuilt frame needs its pieces placed
    // again, so build_frame sets the first flag when it clears the second.
    bool pieces_dirty = true, frame_dirty = true, layout_dirty = true;
    boost::shared_ptr<a3d::Animation> frame;
    FwPropertyHolder border_holder;
    FwPropertyHolder padding_holder;
    math::Vector2<int> offset;
    // The content's place and size as refresh last saw them. A difference is how a change made
    // directly on the content is noticed.
    math::Point2<int> seen_position;
    math::Dimensions2<int> seen_dimensions;
};

// Hands the holders one updater per side, each bound to its index. The updaters capture this Impl,
// so they must not be called after it is gone.
void Tooltip::Impl::read_properties()
{
    static const char* const sides[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        border_holder.get_float(sides[i], 0.0f,
                                properties::make_property_value_updater<float>([this, i](float v) {
                                    border[i] = v;
                                    frame_dirty = true;
                                }));
    }
    for (int i = 0; i < 4; ++i) {
        // The border loop has to come first, because a side without its own padding falls back to
        // the border there, rounded to a whole pixel: 7.6 gives 8.
        const int fallback = static_cast<int>(border[i] + 0.5f);
        padding_holder.get_int(sides[i], fallback, properties::make_property_value_updater<int>([this, i](int v) {
                                   // Left and right (top and bottom) change places while flipped.
                                   const bool horizontal = i == 0 || i == 2;
                                   const bool swapped = horizontal ? flipped_h : flipped_v;
                                   // The opposite side is two places further on: 0 and 2 are left
                                   // and right, 1 and 3 top and bottom. Without this exchange, a
                                   // property that changes while the tooltip is flipped would land
                                   // on the wrong side of the already swapped array.
                                   padding[swapped ? (i + 2) % 4 : i] = v;
                                   layout_dirty = true;
                               }));
    }
}

// Cuts the image into source rectangles and makes one textured object for each piece that has an
// area. The objects get only a provisional transform here; their final centre and scale come from
// place_pieces.
void Tooltip::Impl::build_frame()
{
    // Without an image there is no frame, and callers must expect a null one. frame_dirty keeps
    // its value on this path.
    if (!border_image) {
        frame.reset();
        return;
    }
    frame = boost::make_shared<a3d::Animation>();
    const float W = static_cast<float>(border_image->GetWidth()), H = static_cast<float>(border_image->GetHeight());
    const float L = border[0], T = border[1], R = border[2], B = border[3];
    // For an image of 64 x 64 and insets of 8, the left piece is 8 x 48 at (0, 8) and the centre
    // 48 x 48 at (8, 8). Together the nine rectangles cover the image without overlap.
    pieces[left] = {0, T, L, H - T - B};
    pieces[top] = {L, 0, W - L - R, T};
    pieces[right] = {W - R, T, R, H - T - B};
    pieces[bottom] = {L, H - B, W - L - R, B};
    pieces[center] = {L, T, W - L - R, H - T - B};
    pieces[left_top] = {0, 0, L, T};
    pieces[right_top] = {W - R, 0, R, T};
    pieces[left_bottom] = {0, H - B, L, B};
    pieces[right_bottom] = {W - R, H - B, R, B};
    for (Piece p : build_order) {
        const PieceRect& r = pieces[p];
        // A piece without area (an inset of 0, or insets wider than the image) is left out: it
        // would show nothing and its scale would divide by zero.
        if (!(r.width > 0 && r.height > 0) || W <= 0 || H <= 0)
            continue;
        boost::shared_ptr<a3d::Object> object = boost::make_shared<a3d::Object>();
        object->name = piece_names[p];
        object->kind = 0;
        add_quad(object->mesh, r, W, H);
        a3d::Material& m = object->material;
        m.diffuse_map.current_image = border_image;
        m.diffuse_map.texture_matrix = math::Matrix4<float>();
        m.color = Pax::Color(255, 255, 255, 255);
        m.alpha = 1.0f;
        // Mirrored pieces turn their back to the viewer.
        m.two_sided = true;
        m.draw_mode = 0;
        object->transformation.set_position(math::Vector3<float>(r.x, r.y, 0));
        object->transformation.set_scale(math::Vector3<float>(1, -1, 1));
        object->transformation.set_rotation(math::Quaternion<float>(0, 0, 0, 0));
        object->transformation.set_base_matrix(math::Matrix4<float>());
        frame->objects.push_back(object);
    }
    pieces_dirty = true;
    frame_dirty = false;
}

// Gives each piece its centre and scale for the tooltip's current size. It needs a frame, which
// refresh makes sure of, and source rectangles that belong to that frame.
void Tooltip::Impl::place_pieces()
{
    const math::Dimensions2<int> d = owner->dimensions();
    const float W = static_cast<float>(d.width), H = static_cast<float>(d.height);
    const float L = border[0], T = border[1], R = border[2], B = border[3];
    const PieceRect &lt = pieces[left_top], &rt = pieces[right_top], &lb = pieces[left_bottom],
                    &rb = pieces[right_bottom];
    std::vector<boost::shared_ptr<a3d::Object>> found;
    for (Piece p : place_order) {
        const PieceRect& r = pieces[p];
        // The same test as in build_frame: such a piece has no object, and the divisions below
        // need a size above 0.
        if (!(r.width > 0 && r.height > 0))
            continue;
        float sx = 1, sy = 1, cx = 0, cy = 0;
        switch (p) {
        // Corners keep a scale of 1 and only move. With a width of 200 and a right corner 8 wide,
        // its centre is at 200 - 8 + 4 = 196.
        case left_top: cx = lt.width / 2, cy = lt.height / 2; break;
        case right_top: cx = W - rt.width + rt.width / 2, cy = rt.height / 2; break;
        case left_bottom: cx = lb.width / 2, cy = H - lb.height + lb.height / 2; break;
        case right_bottom: cx = W - rt.width + rb.width / 2, cy = H - lb.height + rb.height / 2; break;
        // An edge is stretched along its side to fill the space between two corners. For the top
        // piece, a width of 200, insets of 8 and a source width of 48 give a scale of 184 / 48,
        // about 3.83, and a centre at 8 + 92 = 100.
        case left:
            sx = L / r.width, sy = (H - T - B) / r.height;
            cx = r.width * sx / 2, cy = T + r.height * sy / 2;
            break;
        case top:
            sx = (W - L - R) / r.width, sy = T / r.height;
            cx = L + r.width * sx / 2, cy = r.height * sy / 2;
            break;
        case right:
            sx = R / r.width, sy = (H - T - B) / r.height;
            cx = W - R + r.width * sx / 2, cy = T + r.height * sy / 2;
            break;
        case bottom:
            sx = (W - L - R) / r.width, sy = B / r.height;
            cx = L + r.width * sx / 2, cy = H - B + r.height * sy / 2;
            break;
        case center:
            sx = (W - L - R) / r.width, sy = (H - T - B) / r.height;
            cx = L + r.width * sx / 2, cy = T + r.height * sy / 2;
            break;
        default: break;
        }
        found.clear();
        frame->get_objects(piece_names[p], found);
        // The animation's y axis points up, the tooltip's down.
        for (const auto& object : found) {
            object->transformation.set_position(math::Vector3<float>(cx, -cy, 0));
            // The negative y scale belongs to the negated y position above: it keeps the picture
            // upright when the axis is turned round.
            object->transformation.set_scale(math::Vector3<float>(sx, -sy, 1));
        }
    }
    pieces_dirty = false;
    frame->reset_render_cache();
}

void Tooltip::Impl::update_transform()
{
    // Starts from a fresh matrix each time, so the mirroring does not pile up from one draw to the
    // next.
    transform = math::Matrix4<float>();
    if (!flipped_h && !flipped_v)
        return;
    const math::Dimensions2<int> d = owner->dimensions();
    const float hw = static_cast<float>(d.width) / 2, hh = static_cast<float>(d.height) / 2;
    // The scaling sits between two opposite shifts of half the size, so that the mirroring does
    // not turn about the origin itself. The shifts depend on the tooltip's size, so the matrix
    // must be computed after layout.
    math::translate(transform, math::Vector3<float>(-hw, -hh, 0));
    if (flipped_h)
        math::scale(transform, math::Vector4<float>(-1, 1, 1, 1));
    if (flipped_v)
        math::scale(transform, math::Vector4<float>(1, -1, 1, 1));
    math::translate(transform, math::Vector3<float>(hw, hh, 0));
}

// Brings everything the drawing needs up to date, and does nothing costly when no flag is set. The
// order matters: the frame must exist before its pieces are placed, and the size must be settled
// before the transform and the pieces are computed from it.
void Tooltip::Impl::refresh()
{
    if (frame_dirty)
        build_frame();
    if (!frame)
        return;
    if (content && (content->dimensions() != seen_dimensions || content->position() != seen_position)) {
        seen_dimensions = content->dimensions();
        seen_position = content->position();
        pieces_dirty = true;
        layout_dirty = true;
    }
    // Remembered in a local because the flag is cleared before the pieces are placed.
    const bool relayout = layout_dirty && content;
    if (relayout) {
        owner->layout();
        // Must follow the call, since layout itself sets this flag again.
        layout_dirty = false;
    }
    update_transform();
    if (pieces_dirty || relayout)
        place_pieces();
}

// Reads the properties before the frame is built, because the insets decide how the image is cut.
// When the common skin or its image is missing, the tooltip has no frame but still holds and lays
// out content.
Tooltip::Tooltip(const std::string& skin_path, const std::string& property_manager_id)
    : impl_(new Impl(this, skin_path, property_manager_id))
{
    impl_->read_properties();
    if (Skin* common = Skin::common_instance()) {
        if (boost::shared_ptr<Pax::Image> image = common->lookup_image(skin_path)) {
            // A view of the whole image; the holder of the skin's pointer keeps the parent alive.
            boost::shared_ptr<Pax::Image> keep = image;
            Pax::ImagePtr parent(image.get(), [keep](Pax::Image*) {});
            boost::shared_ptr<Pax::Image> sub(new Pax::Image);
            sub->SetSubImage(parent, Pax::Rect(0, 0, image->GetWidth(), image->GetHeight()));
            impl_->border_image = sub;
        }
    }
    if (impl_->frame_dirty)
        impl_->build_frame();
    widget()->mHasTransparencies = true;
}

Tooltip::Tooltip(const std::string& skin_path, const boost::shared_ptr<Control>& content,
                 const std::string& property_manager_id)
    : Tooltip(skin_path, property_manager_id)
{
    set_content(content);
}

Tooltip::~Tooltip()
{
    close();
    // The content is shared and may have been given to another parent meanwhile; it is detached
    // only while it is still a child here.
    if (impl_->content && impl_->content->parent() == this)
        impl_->content->remove_from_parent();
    impl_.reset();
}

// Replaces the content and sizes the tooltip around it. A null content detaches the old one and
// leaves the size as it is, because layout returns early.
void Tooltip::set_content(const boost::shared_ptr<Control>& content)
{
    if (impl_->content && impl_->content != content && impl_->content->parent() == this)
        impl_->content->remove_from_parent();
    impl_->content = content;
    if (content)
        add_control(content.get());
    layout();
}

Control* Tooltip::content() const { return impl_->content.get(); }

// Puts the content at the top left padding and derives the tooltip's size from it. Both flags are
// set for the next refresh, since a new size moves the pieces.
void Tooltip::layout()
{
    Control* c = impl_->content.get();
    if (!c)
        return;
    const int* p = impl_->padding;
    const float* b = impl_->border;
    c->set_position(math::Point2<int>(p[0], p[1]));
    const math::Dimensions2<int> cd = c->dimensions();
    // The tooltip is at least as wide as its two side borders, so the corners have room. Content
    // 100 wide with paddings of 4 gives 108; content 5 wide gives 13, which borders of 8 and 8
    // raise to 16. The height follows the same rule.
    const int w = std::max(cd.width + p[0] + p[2], static_cast<int>(b[0] + b[2] + 0.5f));
    const int h = std::max(cd.height + p[1] + p[3], static_cast<int>(b[1] + b[3] + 0.5f));
    set_dimensions(math::Dimensions2<int>(w, h));
    impl_->pieces_dirty = true;
    impl_->layout_dirty = true;
}

// Padding plus content, without the minimum that layout takes from the borders. It can therefore
// be smaller than the size layout sets.
math::Dimensions2<int> Tooltip::preferred_dimensions() const
{
    const int* p = impl_->padding;
    math::Dimensions2<int> d(p[0] + p[2], p[1] + p[3]);
    if (impl_->content) {
        d.width += impl_->content->dimensions().width;
        d.height += impl_->content->dimensions().height;
    }
    return d;
}

// Swaps the side paddings together with the flag, because the property updaters use the flag to
// find the right slot. Paddings of 10 left and 20 right become 20 and 10, and a second call
// restores them. The border insets stay, as the frame is mirrored by the transform instead.
void Tooltip::flip_horizontal()
{
    std::swap(impl_->padding[0], impl_->padding[2]);
    impl_->flipped_h = !impl_->flipped_h;
    impl_->pieces_dirty = true;
    if (impl_->content)
        layout();
}

void Tooltip::flip_vertical()
{
    std::swap(impl_->padding[1], impl_->padding[3]);
    impl_->flipped_v = !impl_->flipped_v;
    impl_->pieces_dirty = true;
    if (impl_->content)
        layout();
}

bool Tooltip::is_flipped_horizontal() const { return impl_->flipped_h; }
bool Tooltip::is_flipped_vertical() const { return impl_->flipped_v; }
float Tooltip::border_left() const { return impl_->border[0]; }
float Tooltip::border_top() const { return impl_->border[1]; }
float Tooltip::border_right() const { return impl_->border[2]; }
float Tooltip::border_bottom() const { return impl_->border[3]; }
int Tooltip::padding_left() const { return impl_->padding[0]; }
int Tooltip::padding_top() const { return impl_->padding[1]; }
int Tooltip::padding_right() const { return impl_->padding[2]; }
int Tooltip::padding_bottom() const { return impl_->padding[3]; }

math::Vector2<int>& Tooltip::offset() { return impl_->offset; }
void Tooltip::set_offset(const math::Vector2<int>& offset) { impl_->offset = offset; }

void Tooltip::set_border_image(const boost::shared_ptr<Pax::Image>& image)
{
    // Rebuilds at once instead of waiting for a draw, so frame() matches the new image on return,
    // and is null for a null image.
    impl_->border_image = image;
    impl_->build_frame();
}

bool Tooltip::is_shown() const
{
    // A widget without a manager cannot be the popup, so the answer is false then.
    Pax::WidgetManager* wm = widget()->mWidgetManager;
    return wm && wm->mPopupWidget == widget();
}

void Tooltip::close()
{
    if (Pax::WidgetManager* wm = widget()->mWidgetManager)
        wm->RemovePopupWidget();
}

void Tooltip::on_draw(Pax::Graphics* g)
{
    ProfileScope scope("Tooltip::on_draw");
    // Once a null image has removed a built frame, neither condition holds and the refresh is
    // skipped. Otherwise it comes before the render call, which uses the transform and the piece
    // positions it computes.
    if (impl_->frame_dirty || impl_->frame)
        impl_->refresh();
    if (!impl_->frame || !g)
        return;
    impl_->frame->render(*g, impl_->transform, 0.0f, 255, 255, 255, 255, -1, -1);
}

void Tooltip::refresh_frame() { impl_->refresh(); }

// Gives the offset from an anchor point to the tooltip's top left corner, as place_at_anchor needs
// it. The size must already be final, since the offset is computed from it.
math::Vector2<int> Tooltip::frame_anchor_offset(int shift) const
{
    const math::Dimensions2<int> d = dimensions();
    // For a width of 200 and a shift of 20, the unflipped offset is -180, which puts the right
    // edge 20 beyond the anchor. Flipped it is -20, which puts the left edge 20 before it.
    const int x = impl_->flipped_h ? -shift : shift - d.width;
    // Unflipped, the bottom edge lies at the anchor's height and the tooltip stands above it;
    // flipped vertically, the top edge lies there and it hangs below.
    const int y = impl_->flipped_v ? 0 : -d.height;
    return math::Vector2<int>(x, y);
}

void Tooltip::place_at_anchor(const boost::shared_ptr<Tooltip>& tooltip, const math::Point2<int>& anchor, int shift)
{
    if (!tooltip)
        return;
    const math::Vector2<int> o = tooltip->frame_anchor_offset(shift);
    tooltip->set_position(math::Point2<int>(anchor.x + o.x, anchor.y + o.y));
}

const math::Matrix4<float>& Tooltip::transform() const { return impl_->transform; }
const boost::shared_ptr<a3d::Animation>& Tooltip::frame() const { return impl_->frame; }

struct TextTooltip::Impl {
    void update();

    TextTooltip* owner = nullptr;
    boost::shared_ptr<StaticText> text;
    // Left, top, right, bottom: space around the text on top of the tooltip's padding.
    int margins[4] = {0, 0, 0, 0};
    // 0 means no width of its own; update then takes a third of the application's width.
    int width = 0;
    boost::function<void()> click_handler;
};

// Wraps the text again and fits the tooltip to it, so each setter that changes the text, width or
// margins ends with it. Owner and text must both be set before the first call.
void TextTooltip::Impl::update()
{
    // An application 1200 wide gives 400. Without an application object the width is 0.
    const int w = width != 0 ? width : application_width() / 3;
    // The width has to be set first, since it decides where the lines break; the height of 0 is a
    // placeholder until fit_to_text.
    text->set_dimensions(math::Dimensions2<int>(w, 0));
    text->fit_to_text();
    const math::Dimensions2<int> td = text->dimensions();
    // Comes before the position and size below, because set_content runs layout, which sets both
    // from the padding alone and would overwrite them.
    owner->set_content(text);
    text->set_position(
        math::Point2<int>(owner->padding_left() + margins[0], owner->padding_top() + margins[1]));
    owner->set_dimensions(
        math::Dimensions2<int>(td.width + owner->padding_left() + margins[0] + owner->padding_right() + margins[2],
                               td.height + owner->padding_top() + margins[1] + owner->padding_bottom() + margins[3]));
}

namespace {

// An empty text is looked up under the tooltip's own skin path. Any other text is first tried as a
// skin path, and used literally only when the skin has no such entry or there is no skin. A
// literal that equals an existing path is therefore replaced by the skin's text.
std::wstring choose_text(const std::string& path, const std::wstring& given)
{
    Skin* s = skin();
    if (given.empty())
        return s ? s->text(path + "/text") : std::wstring();
    if (s) {
        const std::string as_path = narrow(given);
        if (s->text_exist(as_path))
            return s->text(as_path);
    }
    return given;
}

} // namespace

TextTooltip::TextTooltip(const std::string& skin_path, const std::wstring& text)
    : TextTooltip(skin_path, boost::shared_ptr<Pax::Font>(), text)
{
    // The skin's font, when there is one, replaces the empty one.
    if (Skin* s = skin())
        impl_->text->set_font(s->find_font(skin_path + "/font"));
    // The delegated constructor has already laid the text out with an empty font, so it is
    // measured again with the new one.
    impl_->update();
}

TextTooltip::TextTooltip(const std::string& skin_path, const boost::shared_ptr<Pax::Font>& font,
                         const std::wstring& text)
    : Tooltip(skin_path, common_property_manager_id), impl_(new Impl)
{
    // The base class is complete at this point, so the paddings read below already have their
    // values.
    impl_->owner = this;
    impl_->text = boost::make_shared<StaticText>();
    impl_->text->set_position(math::Point2<int>(padding_left(), padding_top()));
    impl_->text->set_text(choose_text(skin_path, text));
    impl_->text->set_font(font);
    if (Skin* s = skin())
        impl_->text->set_color(s->color(skin_path + "/text"));
    impl_->update();
}

TextTooltip::~TextTooltip() = default;

void TextTooltip::set_text(const std::wstring& text)
{
    impl_->text->set_text(text);
    impl_->update();
}

const std::wstring& TextTooltip::text() const { return impl_->text->text(); }

void TextTooltip::set_width(int width)
{
    impl_->width = width;
    impl_->update();
}

void TextTooltip::set_margins(int left, int top, int right, int bottom)
{
    impl_->margins[0] = left, impl_->margins[1] = top, impl_->margins[2] = right, impl_->margins[3] = bottom;
    impl_->update();
}

void TextTooltip::set_click_handler(const boost::function<void()>& handler) { impl_->click_handler = handler; }

StaticText* TextTooltip::static_text() const { return impl_->text.get(); }

EventWanted TextTooltip::test_event(const events::Event& e)
{
    return dynamic_cast<const SelectPressEvent*>(&e) != nullptr;
}

EventHandled TextTooltip::process_event(const events::Event& e)
{
    const SelectPressEvent* press = dynamic_cast<const SelectPressEvent*>(&e);
    // A press that already has a receiver is left alone, as is one outside the tooltip. Without a
    // handler the press is reported as not handled, so the tooltip does not swallow it.
    if (!press || press->receiver() || impl_->click_handler.empty() || !hit_test(press->position()))
        return false;
    impl_->click_handler();
    return true;
}

boost::shared_ptr<TextTooltip> make_text_tooltip(const std::string& skin_path, const std::wstring& text)
{
    return boost::make_shared<TextTooltip>(skin_path, text);
}

boost::shared_ptr<TextTooltip> make_text_tooltip_with_font(const std::string& skin_path,
                                                           const boost::shared_ptr<Pax::Font>& font,
                                                           const std::wstring& text)
{
    return boost::make_shared<TextTooltip>(skin_path, font, text);
}

} // namespace fw
} // namespace corva
