/*
 * A list box that takes its look from the skin, shortens lines too wide for it and has a scroll
 * bar only while its lines are taller than the box. Each line is held twice, in full in full_lines
 * and as shown in the base widget; add_line(), remove_line() and clear_lines() change both and
 * then recheck the scroll bar. Clicks and hilite changes reach LBListener with a widget id, which
 * the registry turns back into a box. The user's handlers may destroy the box, so nothing touches
 * it after they run.
 */
#include "corva/fw/gui/ListBox.h"
#include "corva/Lookups.h"
#include "corva/fw/gui/GuiConstants.h"

#include "corva/fw/Raise.h"
#include "corva/fw/gui/ScrollBar.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StdShare.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"

#include <vector>

namespace corva {
namespace fw {

namespace {
// Room kept free at the right of a line for the scroll bar, besides the text's margins.
const int scroll_bar_room = 22;
} // namespace

class ListBox::Impl {
public:
    Impl(ListBox* owner, Pax::WidgetContainer* parent, const std::string& path)
        : skin_path(path), parent(parent), owner(owner)
    {
    }
    // Uses both parent and owner, so the parent must outlive the box and the owner must still be a
    // whole widget at this point.
    ~Impl()
    {
        if (parent)
            parent->RemoveWidget(owner);
        // The bar's destructor takes it out of the box.
        scroll_bar.reset();
    }

    void load_skin();
    void update_scroll_bar();

    std::string skin_path;
    boost::shared_ptr<Pax::Image> background_image;
    boost::function<void(int)> double_click_handler;
    boost::function<void(int)> select_handler;
    std::vector<std::wstring> full_lines;
    Pax::WidgetContainer* parent;
    ListBox* owner;
    boost::shared_ptr<ScrollBar> scroll_bar;
};

void ListBox::Impl::load_skin()
{
    Skin* s = skin();
    if (!s)
        CORVA_FW_RAISE(logic_error, "corva::fw::ListBox::Impl::load_skin", "The skin is not made");
    const std::string& p = skin_path;
    owner->mFont = impl::std_share(s->font(p + "/font"));
    const math::Point2<int> position = s->position(p);
    const math::Dimensions2<int> size = s->dimensions(p);
    owner->Resize(position.x, position.y, size.width, size.height);
    {
        // A picture or, without one, the colours below.
        QuietLookups optional(LookupKind::image);
        background_image = s->lookup_image(p + "/background");
    }
    // Fully transparent colours let the picture that Draw() paints first show through. The skin's
    // background and border colours are read only when there is no picture.
    owner->SetColor(0, Pax::Color(0, 0, 0, 0));
    owner->SetColor(1, Pax::Color(0, 0, 0, 0));
    if (!background_image) {
        if (s->value_exist_at(p + "/background", names::color))
            owner->SetColor(0, s->color(p + "/background"));
        if (s->value_exist_at(p + "/border", names::color))
            owner->SetColor(1, s->color(p + "/border"));
    }
    // The order is the mapping: "/text" fills colour 2 and "/select_text" colour 5, so reordering
    // the names would swap colours. A name without a colour in the skin keeps the base widget's.
    const char* const names[] = {"/text", "/hilite", "/select", "/select_text"};
    for (int i = 0; i < 4; ++i)
        if (s->value_exist_at(p + names[i], names::color))
            owner->SetColor(2 + i, s->color(p + names[i]));
    // The room between the lines and the box's sides, when the skin gives it.
    if (s->value_exist_at(p + "/text", names::margin))
        owner->mTextInset = std::max(0, s->get_int(p + "/text", names::margin));
    // Joining the parent comes last, so a failure in the skin reading above happens before the box
    // is added.
    if (parent)
        parent->AddWidget(owner);
}

// Has to run after each change to the lines. Lines that fill the height exactly need no bar, and
// create_scroll_bar() may return null, which leaves the box without one.
void ListBox::Impl::update_scroll_bar()
{
    if (owner->GetOptimalHeight() > owner->mHeight) {
        if (!scroll_bar) {
            scroll_bar.reset(owner->create_scroll_bar());
            if (scroll_bar)
                scroll_bar->set_list(owner);
        }
    } else if (scroll_bar) {
        scroll_bar.reset();
    }
}

// The registry's id becomes the widget's id, the one listener calls bring back. add() receives
// this before any base is constructed, so it must not use the box yet.
ListBox::ListBox(Pax::WidgetContainer* parent, const std::string& skin_path)
    : Pax::ListWidget(impl::ListBoxRegistry::instance().add(this), std::shared_ptr<Pax::Font>(),
                      impl::ListBoxRegistry::instance().listener()),
      impl_(new Impl(this, parent, skin_path))
{
    try {
        impl_->load_skin();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the registration has to be
        // undone here.
        impl::ListBoxRegistry::instance().remove(mId);
        throw;
    }
}

ListBox::~ListBox()
{
    // Leaving the registry first means a listener call during the teardown finds no box. Resetting
    // impl_ inside the body lets ~Impl() use the owner while its base widget still exists.
    impl::ListBoxRegistry::instance().remove(mId);
    impl_.reset();
}

const std::string& ListBox::skin_path() const { return impl_->skin_path; }

ScrollBar* ListBox::scroll_bar() const { return impl_->scroll_bar.get(); }

int ListBox::add_line(const std::wstring& text)
{
    impl_->full_lines.push_back(text);
    std::wstring shown = text;
    // The bar's room is kept free even when there is no bar, because one may appear later and
    // lines already added are not cut again. A width of 200 with an inset of 4 leaves 200 - 22 - 8
    // = 170.
    const int room = mWidth - scroll_bar_room - 2 * mTextInset;
    if (mFont && mFont->StringWidth(shown) > room) {
        shown = L"...";
        // Drops one more character from the end each time, so the first cut that fits keeps the
        // most text: "Continue" is tried as "Continu...", then "Contin...". If none fits, the dots
        // alone are shown, even when they are too wide.
        for (int k = static_cast<int>(text.size()) - 1; k >= 0; --k) {
            const std::wstring cut = text.substr(0, k) + L"...";
            if (mFont->StringWidth(cut) <= room) {
                shown = cut;
                break;
            }
        }
    }
    const int index = Pax::ListWidget::AddLine(shown, false);
    impl_->update_scroll_bar();
    return index;
}

void ListBox::remove_line(int index)
{
    // An index outside the lines removes nothing (the shown and full lines stay in step).
    if (index < 0 || index >= static_cast<int>(impl_->full_lines.size()))
        return;
    impl_->full_lines.erase(impl_->full_lines.begin() + index);
    Pax::ListWidget::RemoveLine(index);
    impl_->update_scroll_bar();
    const int count = GetLineCount();
    if (count == 0)
        mSelectIdx = -1;
    // Keeps the selection on an existing line: a selection of 2 with two lines left becomes 1.
    if (mSelectIdx >= count)
        mSelectIdx = count - 1;
}

void ListBox::clear_lines()
{
    Pax::ListWidget::RemoveAll();
    impl_->full_lines.clear();
    impl_->update_scroll_bar();
}

// Gives the uncut text, where GetStringAt() gives the line as shown. A bad index throws
// std::out_of_range, unlike in remove_line().
std::wstring ListBox::line(int index) const { return impl_->full_lines.at(index); }

int ListBox::line_count() { return GetLineCount(); }

void ListBox::set_select_handler(const boost::function<void(int)>& handler)
{
    impl_->select_handler = handler;
}

void ListBox::set_double_click_handler(const boost::function<void(int)>& handler)
{
    impl_->double_click_handler = handler;
}

void ListBox::set_focus()
{
    // A box outside a widget manager's tree has no manager to ask, and the call does nothing.
    if (mWidgetManager)
        mWidgetManager->SetFocus(this);
}

void ListBox::Draw(Pax::Graphics* g)
{
    if (impl_->background_image)
        g->DrawImage(impl_->background_image.get(), 0, 0);
    Pax::ListWidget::Draw(g);
}

void ListBox::MouseLeave()
{
    // The hilite's report may delete the box.
    const std::shared_ptr<const bool> alive = GetAliveFlag();
    Pax::ListWidget::MouseLeave();
    // The flag is held by a shared pointer of its own, so it can be read even when the box is
    // gone.
    if (*alive)
        MarkDirtyOverlapping();
}

void ListBox::Sort(bool ascending) { Pax::ListWidget::Sort(ascending); }

std::wstring ListBox::GetStringAt(int index) { return Pax::ListWidget::GetStringAt(index); }

void ListBox::RemoveLine(int index) { Pax::ListWidget::RemoveLine(index); }

void ListBox::RemoveAll() { Pax::ListWidget::RemoveAll(); }

void ListBox::select(int index)
{
    MarkDirtyOverlapping();
    // The selection is set before the handler runs, so a handler that asks the box already sees
    // the new line.
    SetSelection(index);
    // The handlers run from copies: they may destroy the box.
    if (impl_->select_handler) {
        const boost::function<void(int)> handler = impl_->select_handler;
        handler(index);
    }
}

void ListBox::on_line_double_clicked(int index)
{
    if (impl_->double_click_handler) {
        const boost::function<void(int)> handler = impl_->double_click_handler;
        handler(index);
    }
}

void ListBox::on_hilite_changed(int, int) { MarkDirtyOverlapping(); }

// The caller owns the result; update_scroll_bar() puts it into a shared pointer at once.
ScrollBar* ListBox::create_scroll_bar() { return new ScrollBar(impl_->skin_path + "/scrollbar"); }

namespace impl {

void LBListener::LineClicked(int id, int line, int count)
{
    // A box that has left the registry is not found, and its late clicks are dropped. Counts other
    // than 1 and 2 do nothing.
    ListBox* box = ListBoxRegistry::instance().find(id);
    if (!box)
        return;
    if (count == 1)
        box->select(line);
    else if (count == 2)
        box->on_line_double_clicked(line);
}

void LBListener::ListClosed(int) { ListBoxRegistry::instance(); }

void LBListener::HiliteChanged(int id, int old_index, int new_index)
{
    if (ListBox* box = ListBoxRegistry::instance().find(id))
        box->on_hilite_changed(old_index, new_index);
}

} // namespace impl

} // namespace fw
} // namespace corva
