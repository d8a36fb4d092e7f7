/*
 * Extends the framework's edit widget with a skinned look and caller-supplied handlers. Each box
 * registers itself under an id and shares one listener with the other boxes; the framework's
 * reports carry that id, and the listener looks the box up and passes them to on_text_entered or
 * the allow_ methods. Text changes take another path: Update compares the text with the one it saw
 * last. The skin, the handlers and the tie to the parent container live in Impl, whose destruction
 * takes the box out of the parent.
 */
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/GuiConstants.h"

#include "corva/fw/Raise.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StdShare.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"

namespace corva {
namespace fw {

// Owns neither the parent nor the box. The parent is used again in the destructor, so it must
// outlive the box.
class EditBox::Impl {
public:
    Impl(EditBox* owner, Pax::WidgetContainer* parent, const std::string& path)
        : skin_path(path), parent(parent), owner(owner)
    {
    }
    ~Impl()
    {
        if (parent)
            parent->RemoveWidget(owner);
    }

    void load_skin();

    std::string skin_path;
    boost::shared_ptr<Pax::Image> background_image;
    boost::function<void(const std::wstring&)> text_entered_handler;
    boost::function<void()> text_changed_handler;
    // The text as of the last Update. It starts empty, so a text set before the first Update
    // counts as a change.
    std::wstring last_text;
    boost::function<bool(wchar_t)> char_filter;
    Pax::WidgetContainer* parent;
    EditBox* owner;
};

void EditBox::Impl::load_skin()
{
    Skin* s = skin();
    if (!s)
        CORVA_FW_RAISE(logic_error, "corva::fw::EditBox::Impl::load_skin", "The skin is not made");
    const std::string& p = skin_path;
    const math::Point2<int> position = s->position(p);
    const math::Dimensions2<int> size = s->dimensions(p);
    owner->Resize(position.x, position.y, size.width, size.height);
    owner->mFont = impl::std_share(s->find_font(p + "/font"));
    background_image = s->lookup_image(p);
    // Colour slots: 0 background, 1 border, 2 text, 3 highlight, 4 highlighted text. The first two
    // start fully transparent and take the skin's colours only when there is no background image,
    // which Draw paints beneath the widget's own drawing.
    owner->SetColor(0, Pax::Color(0, 0, 0, 0));
    owner->SetColor(1, Pax::Color(0, 0, 0, 0));
    if (!background_image) {
        if (s->value_exist_at(p + "/background", names::color))
            owner->SetColor(0, s->color(p + "/background"));
        if (s->value_exist_at(p + "/border", names::color))
            owner->SetColor(1, s->color(p + "/border"));
    }
    const char* const names[] = {"/text", "/hilite", "/hilite_text"};
    // The index maps each name to its slot: "/text" to 2, "/hilite" to 3 and "/hilite_text" to 4.
    // A colour the skin lacks leaves the slot as it was.
    for (int i = 0; i < 3; ++i)
        if (s->value_exist_at(p + names[i], names::color))
            owner->SetColor(2 + i, s->color(p + names[i]));
    // The room between the text and the box's sides, when the skin gives it.
    if (s->value_exist_at(p + "/text", names::margin))
        owner->mTextInset = std::max(0, s->get_int(p + "/text", names::margin));
    // Joins the parent last, once geometry, font and colours are set.
    if (parent)
        parent->AddWidget(owner);
}

EditBox::EditBox(Pax::WidgetContainer* parent, const std::string& skin_path)
    : Pax::EditWidget(impl::EditBoxRegistry::instance().add(this),
                      impl::EditBoxRegistry::instance().listener()),
      impl_(new Impl(this, parent, skin_path))
{
    try {
        impl_->load_skin();
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the id is given
        // back here; otherwise the registry would keep a pointer to a dead box.
        impl::EditBoxRegistry::instance().remove(mId);
        throw;
    }
}

EditBox::EditBox(Pax::WidgetContainer* parent)
    : Pax::EditWidget(impl::EditBoxRegistry::instance().add(this),
                      impl::EditBoxRegistry::instance().listener()),
      impl_(new Impl(this, parent, std::string()))
{
    if (parent)
        parent->AddWidget(this);
}

EditBox::~EditBox()
{
    // The id goes first, so that a late report finds no box. Impl is then released by hand, which
    // has the parent drop the widget while the EditBox part still exists.
    impl::EditBoxRegistry::instance().remove(mId);
    impl_.reset();
}

void EditBox::set_text(const std::wstring& text) { SetText(text, false); }

void EditBox::set_max_chars(int count) { mMaxChars = count; }

void EditBox::set_max_width(int width) { mMaxPixels = width; }

void EditBox::set_focus()
{
    // Without a widget manager there is no focus to take, and the call does nothing.
    if (mWidgetManager)
        mWidgetManager->SetFocus(this);
}

void EditBox::set_font(const boost::shared_ptr<Pax::Font>& font)
{
    mFont = impl::std_share(font);
    MarkDirty();
}

void EditBox::set_background_image(const boost::shared_ptr<Pax::Image>& image)
{
    // Replaces only the image: colour slots 0 and 1 keep their values, unlike in load_skin. A null
    // image means none is drawn.
    impl_->background_image = image;
}

void EditBox::set_background_color(const Pax::Color& color) { SetColor(0, color); }
void EditBox::set_border_color(const Pax::Color& color) { SetColor(1, color); }
void EditBox::set_text_color(const Pax::Color& color) { SetColor(2, color); }
void EditBox::set_hilite_color(const Pax::Color& color) { SetColor(3, color); }
void EditBox::set_hilite_text_color(const Pax::Color& color) { SetColor(4, color); }

void EditBox::set_text_entered_handler(const boost::function<void(const std::wstring&)>& handler)
{
    impl_->text_entered_handler = handler;
}

void EditBox::set_text_changed_handler(const boost::function<void()>& handler)
{
    impl_->text_changed_handler = handler;
}

void EditBox::set_char_filter(const boost::function<bool(wchar_t)>& filter)
{
    impl_->char_filter = filter;
}

// The handlers run from copies, the text too: a handler may destroy the box (a dialog closed when
// its name is entered).
void EditBox::on_text_entered()
{
    if (impl_->text_entered_handler) {
        const boost::function<void(const std::wstring&)> handler = impl_->text_entered_handler;
        const std::wstring text = mString;
        handler(text);
    }
}

void EditBox::Update()
{
    Pax::EditWidget::Update();
    // Changes are found by comparison, so several edits between two updates give one call, and an
    // edit undone in between gives none.
    if (mString != impl_->last_text) {
        if (impl_->text_changed_handler) {
            // The handler may destroy the box. The flag and the handler copy are locals that
            // outlive it, and after a destroyed box no member may be touched, hence the early
            // return.
            const std::shared_ptr<const bool> alive = GetAliveFlag();
            const boost::function<void()> handler = impl_->text_changed_handler;
            handler();
            if (!*alive)
                return;
        }
        // Taken after the handler, so a change the handler makes itself isn't reported again: if
        // "ab" is entered and the handler sets "AB", "AB" is stored and the next Update stays
        // quiet.
        impl_->last_text = mString;
    }
}

void EditBox::Draw(Pax::Graphics* g)
{
    if (impl_->background_image)
        g->DrawImage(impl_->background_image.get(), 0, 0);
    Pax::EditWidget::Draw(g);
}

void EditBox::KeyChar(wchar_t c) { Pax::EditWidget::KeyChar(c); }

bool EditBox::allow_key(int) { return true; }

// Without a filter every character passes.
bool EditBox::allow_char(wchar_t c) { return impl_->char_filter ? impl_->char_filter(c) : true; }

bool EditBox::allow_text(const std::wstring&) { return true; }

namespace impl {

// The reported text is ignored; the box hands its handler its own current text.
void EBListener::TextEntered(int id, const std::wstring&)
{
    if (EditBox* box = EditBoxRegistry::instance().find(id))
        box->on_text_entered();
}

bool EBListener::AcceptKey(int id, int key)
{
    EditBox* box = EditBoxRegistry::instance().find(id);
    // An id with no box refuses the input, as in the two methods below.
    return box ? box->allow_key(key) : false;
}

bool EBListener::AcceptChar(int id, wchar_t c)
{
    EditBox* box = EditBoxRegistry::instance().find(id);
    return box ? box->allow_char(c) : false;
}

bool EBListener::AcceptText(int id, const std::wstring& text)
{
    EditBox* box = EditBoxRegistry::instance().find(id);
    return box ? box->allow_text(text) : false;
}

} // namespace impl

} // namespace fw
} // namespace corva
