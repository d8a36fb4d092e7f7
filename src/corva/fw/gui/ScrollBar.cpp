/*
 * Draws a list's scroll bar and its two arrow buttons from skin images, falling back to the
 * framework's own drawing where the image to draw is empty. An arrow press goes through the
 * button's listener to the bar's SetValue, and positions the bar reports go through its scroll
 * listener to the attached list. Mouse events swap the current image, and a real change marks the
 * widget dirty. The skin must exist before a bar is made, and set_list keeps the bar's list
 * pointer, the list's mScrollbar and the listener's target in step.
 */
#include "corva/fw/gui/ScrollBar.h"
#include "corva/fw/gui/GuiConstants.h"

#include "corva/fw/Raise.h"
#include "corva/fw/gui/ListBox.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

#include <exception>

namespace corva {
namespace fw {

namespace {

namespace scroll_bar_cpp {
// Turns a null skin into an error that carries the caller's name, so the constructors can use the
// reference unchecked.
Skin& main_skin(const char* where)
{
    Skin* s = skin();
    if (!s)
        CORVA_FW_RAISE(logic_error, where, "The skin is not made");
    return *s;
}
}  // namespace scroll_bar_cpp

// Loads the images in order through the skin's throwing look-up; the first missing one ends the
// loading and leaves it and the later ones empty. True when all were found.
bool load_images(Skin& s, const std::string& path, const char* const names[], int count,
                 boost::shared_ptr<Pax::Image>* out[])
{
    try {
        for (int i = 0; i < count; ++i)
            *out[i] = s.image(path + names[i]);
        return true;
    } catch (const std::exception&) {
        // A skin may lack these images: current_ then stays empty after construction and Draw
        // falls back to the framework's look.
        return false;
    }
}

} // namespace

// Arrow buttons.

ScrollBarButton::ScrollBarButton(ScrollBar* bar, int direction, const std::string& skin_path)
    : Pax::ScrollbuttonWidget(direction, nullptr, direction), bar_(bar), direction_(direction),
      listener_(this)
{
    // The base constructor was given a null listener because listener_ is built after it; the
    // address can be set only here.
    mButtonListener = &listener_;
    static const char* const names[] = {"/normal", "/active", "/selected"};
    ImagePtr* out[] = {&normal_, &active_, &selected_};
    if (load_images(scroll_bar_cpp::main_skin("corva::fw::ScrollBarButton::ScrollBarButton"), skin_path, names, 3,
                    out))
        current_ = normal_;
    if (bar_)
        bar_->AddWidget(this);
}

ScrollBarButton::~ScrollBarButton() {}

void ScrollBarButton::set_current(const ImagePtr& image)
{
    // An unchanged image must not cause a redraw.
    if (current_ == image)
        return;
    current_ = image;
    MarkDirtyOverlapping();
}

void ScrollBarButton::Draw(Pax::Graphics* g)
{
    if (current_)
        g->DrawImage(current_.get(), 0, 0);
    else
        Pax::ScrollbuttonWidget::Draw(g);
}

void ScrollBarButton::MouseEnter()
{
    set_current(active_);
    Pax::ScrollbuttonWidget::MouseEnter();
}

void ScrollBarButton::MouseLeave()
{
    set_current(normal_);
    Pax::ScrollbuttonWidget::MouseLeave();
}

void ScrollBarButton::MouseDown(int x, int y, int click)
{
    set_current(selected_);
    Pax::ScrollbuttonWidget::MouseDown(x, y, click);
}

void ScrollBarButton::MouseUp(int, int) { set_current(active_); }

void ScrollBarButton::BL::OnButtonPress(int)
{
    // Directions 1 and 3 lower the value by one line, 2 and 4 raise it: from 5 a press gives 4 or
    // 6. A bar without a list ignores the press.
    ScrollBar* bar = owner_->bar();
    if (!bar || !bar->list())
        return;
    switch (owner_->direction()) {
    case 1:
    case 3:
        bar->SetValue(bar->mValue - 1);
        break;
    case 2:
    case 4:
        bar->SetValue(bar->mValue + 1);
        break;
    default:
        break;
    }
}

// The bar.

void ScrollBar::SBListener::ScrollPosition(int id, double position)
{
    // The qualified call runs Pax::ListWidget's version directly, past any override in ListBox.
    // While the bar is detached the target is null and the position goes nowhere.
    if (target)
        target->Pax::ListWidget::ScrollPosition(id, position);
}

ScrollBar::ScrollBar(const std::string& skin_path)
    : Pax::ScrollbarWidget(0, nullptr, NoArrowButtons()), listener_(new SBListener)
{
    mScrollListener = listener_.get();
    Skin& s = scroll_bar_cpp::main_skin("corva::fw::ScrollBar::ScrollBar");
    const math::Dimensions2<int> size = s.dimensions(skin_path);
    Pax::Widget::Resize(0, 0, size.width, size.height);
    // dimensions() gives 0 for a missing value, so this check is what keeps thumb_size_ at -1, the
    // mark for the framework's thumb length.
    if (s.value_exist_at(skin_path + "/thumb", names::dimensions))
        thumb_size_ = s.dimensions(skin_path + "/thumb").height;
    mUpButton = new ScrollBarButton(this, 1, skin_path + "/buttons/up");
    mDownButton = new ScrollBarButton(this, 2, skin_path + "/buttons/down");
    static const char* const names[] = {"/thumb_normal", "/thumb_active", "/thumb_selected"};
    ImagePtr* out[] = {&normal_, &active_, &selected_};
    if (load_images(s, skin_path, names, 3, out))
        current_ = normal_;
    static const char* const background[] = {"/background"};
    ImagePtr* back[] = {&background_};
    load_images(s, skin_path, background, 1, back);
}

ScrollBar::~ScrollBar()
{
    // An attached list must lose both its child entry and its mScrollbar pointer, or it would keep
    // using a destroyed bar. mScrollbar is cleared only while it still names this bar.
    if (list_) {
        list_->RemoveWidget(this);
        if (list_->mScrollbar == this)
            list_->mScrollbar = nullptr;
    }
    // listener_ is released before the base destructor runs, so the base must not keep its
    // address.
    mScrollListener = nullptr;
}

ScrollBarButton* ScrollBar::up_button() const { return static_cast<ScrollBarButton*>(mUpButton); }

ScrollBarButton* ScrollBar::down_button() const
{
    return static_cast<ScrollBarButton*>(mDownButton);
}

void ScrollBar::set_list(ListBox* list)
{
    // Detaching comes first, so passing null or another list leaves no link in the old one.
    if (list_) {
        list_->RemoveWidget(this);
        if (list_->mScrollbar == this)
            list_->mScrollbar = nullptr;
        list_ = nullptr;
        listener_->target = nullptr;
    }
    if (!list)
        return;
    // Puts the bar at the list's right edge in its own size: a list 200 wide and a bar 16 wide
    // give x = 184. The listener's target is set after the maximum and page size, so a position
    // reported while those change does not reach the list.
    ResizeScrollbar(list->mWidth - mWidth, 0, mWidth, mHeight);
    SetMaxValue(list->GetLineCount());
    SetPageSize(list->mPageSize);
    list->mScrollbar = this;
    listener_->target = list;
    list_ = list;
    list->AddWidget(this);
}

int ScrollBar::GetThumbSize()
{
    if (thumb_size_ != -1)
        return thumb_size_;
    return Pax::ScrollbarWidget::GetThumbSize();
}

void ScrollBar::Draw(Pax::Graphics* g)
{
    if (!background_) {
        Pax::ScrollbarWidget::Draw(g);
        return;
    }
    g->DrawImage(background_.get(), 0, 0);
    DrawThumb(g, 0, GetThumbPosition(), mWidth, GetThumbSize());
}

void ScrollBar::DrawThumb(Pax::Graphics* g, int x, int y, int width, int height)
{
    if (current_)
        g->DrawImage(current_.get(), x, y);
    else
        Pax::ScrollbarWidget::DrawThumb(g, x, y, width, height);
}

void ScrollBar::set_current(const ImagePtr& image)
{
    if (current_ == image)
        return;
    current_ = image;
    MarkDirtyOverlapping();
}

void ScrollBar::follow_cursor(int x, int y)
{
    const int position = GetThumbPosition();
    // The hit area is the bar's full width and half open in y: a thumb at 40 with length 20 takes
    // y from 40 to 59.
    const bool over = x >= 0 && x < mWidth && y >= position && y < position + thumb_size_;
    set_current(over ? active_ : normal_);
}

void ScrollBar::MouseMove(int x, int y) { follow_cursor(x, y); }

void ScrollBar::MouseUp(int x, int y) { follow_cursor(x, y); }

void ScrollBar::MouseLeave() { set_current(normal_); }

void ScrollBar::MouseDown(int x, int y, int click) { Pax::ScrollbarWidget::MouseDown(x, y, click); }

void ScrollBar::Update()
{
    Pax::ScrollbarWidget::Update();
    // Runs after the base's update, so a held thumb returns to the selected image even when a
    // mouse move has just changed it through follow_cursor.
    if (mPressedOnThumb && thumb_size_ != -1)
        set_current(selected_);
}

} // namespace fw
} // namespace corva
