#include "corva/fw/gui/VisualHoldersManager.h"

#include "corva/Strings.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/properties/DeveloperWindows.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/Property.h"
#include "framework/app/PaxAppBase.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/CursorState.h"

#include <algorithm>
#include <atomic>

namespace corva {
namespace fw {

namespace {

// Windows virtual keys as the widget manager reports them.
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
// Ctrl+Z as a character.
constexpr wchar_t kUndoChar = 26;

const Pax::Color kSelectedFill(155, 155, 255, 25);
const Pax::Color kSelectedOutline(0, 0, 255, 255);
const Pax::Color kHoveredFill(255, 255, 255, 25);
const Pax::Color kGrabbedFill(255, 255, 155, 25);
const Pax::Color kActiveOutline(255, 0, 0, 255);
const Pax::Color kLabelBack(0, 0, 0, 180);
const Pax::Color kLabelText(255, 255, 255, 255);
const char* const kLabelFace = "Courier New";
constexpr int kLabelPoints = 8;

std::atomic<FwVisualHoldersManager*> published{nullptr};

// The property window's selection; without the window's library it is always empty.
class PropertyWndSelection : public HolderSelection {
public:
    bool get_selection(std::vector<properties::Properties*>& out) override
    {
        return PropertyWnd::instance().get_selection(out);
    }
    void select(properties::Properties* set) override { PropertyWnd::instance().select(set); }
    void add_to_selection(properties::Properties* set) override
    {
        PropertyWnd::instance().add_to_selection(set);
    }
    void popup(properties::Properties* set, int x, int y) override
    {
        PropertyWnd::instance().popup(set, x, y);
    }
    void clear_selection() override { PropertyWnd::instance().clear_selection(); }
};

PropertyWndSelection& property_window_selection()
{
    static PropertyWndSelection selection;
    return selection;
}

bool contains(RectanglePropertyHolderBase* h, int x, int y)
{
    const math::Point2<int> s = h->screen_position();
    const math::Dimensions2<int> d = h->dimensions();
    return s.x <= x && x < s.x + d.width && s.y <= y && y < s.y + d.height;
}

void move_by(RectanglePropertyHolderBase* h, int dx, int dy)
{
    const math::Point2<int> p = h->position();
    h->set_position(math::Point2<int>(p.x + dx, p.y + dy));
}

} // namespace

class FwVisualHoldersManager::Impl : public Pax::Widget {
public:
    typedef std::vector<FwVisualHoldersEventListener*> Listeners;

    std::list<RectanglePropertyHolderBase*> holders;
    std::map<RectanglePropertyHolderBase*, Listeners> listeners;
    bool on = false;
    bool ctrl_held = false;
    bool saved_custom_cursors = false;
    bool saved_cursor_shown = true;
    int saved_cursor_kind = 0;
    int mouse_x = 0, mouse_y = 0;
    RectanglePropertyHolderBase* grabbed = nullptr;
    RectanglePropertyHolderBase* hovered = nullptr;
    int last_drag_x = 0, last_drag_y = 0;
    std::list<MoveRecord> undo;
    std::list<MoveRecord> redo;
    std::unique_ptr<MoveRecord> current;
    HolderSelection* selection_source = nullptr;
    // The handle's pointer to this widget, cleared when a widget manager deletes it.
    Impl** slot = nullptr;

    Impl() { mHasAlpha = true; }

    ~Impl() override
    {
        if (slot && *slot == this)
            *slot = nullptr;
        if (mParent)
            mParent->RemoveWidget(this);
    }

    HolderSelection& selection() const
    {
        return selection_source ? *selection_source : property_window_selection();
    }

    // The selected sets with every alias resolved to its target (aliases without one dropped).
    std::vector<properties::Properties*> resolve_selection() const
    {
        std::vector<properties::Properties*> sets, resolved;
        if (!selection().get_selection(sets))
            return resolved;
        for (properties::Properties* s : sets) {
            if (!s)
                continue;
            if (s->is_alias()) {
                if (!s->target())
                    continue;
                s = s->root();
            }
            resolved.push_back(s);
        }
        return resolved;
    }

    std::vector<RectanglePropertyHolderBase*> selected() const
    {
        std::vector<RectanglePropertyHolderBase*> out;
        for (properties::Properties* set : resolve_selection())
            for (RectanglePropertyHolderBase* h : holders)
                if (h->properties() == set)
                    out.push_back(h);
        return out;
    }

    template <class F>
    void each_selected_listener(F f)
    {
        for (RectanglePropertyHolderBase* h : selected()) {
            auto it = listeners.find(h);
            if (it == listeners.end())
                continue;
            // A listener may add listeners; walk a copy.
            const Listeners copy = it->second;
            for (FwVisualHoldersEventListener* l : copy)
                f(h, l);
        }
    }

    template <class F>
    void each_listener(F f)
    {
        for (auto& entry : listeners)
            for (FwVisualHoldersEventListener* l : entry.second)
                f(l);
    }

    RectanglePropertyHolderBase* find_at(int x, int y) const
    {
        for (auto it = holders.rbegin(); it != holders.rend(); ++it)
            if ((*it)->is_visible() && contains(*it, x, y))
                return *it;
        return nullptr;
    }

    bool registered(RectanglePropertyHolderBase* h) const
    {
        return std::find(holders.begin(), holders.end(), h) != holders.end();
    }

    bool key_down(int key) const { return mWidgetManager && mWidgetManager->IsKeyDown(key); }

    // Starts a move when none is being built; only a move started here receives the holders.
    void start_move(const std::vector<RectanglePropertyHolderBase*>& moved)
    {
        if (current)
            return;
        current.reset(new MoveRecord);
        current->holders = moved;
    }

    // A move that moved nothing (no displacement or no holders) is not kept.
    void record(const MoveRecord& move)
    {
        if ((move.dx == 0 && move.dy == 0) || move.holders.empty())
            return;
        undo.push_back(move);
        redo.clear();
    }

    // --- drawing --------------------------------------------------------------------------

    void frame(Pax::Graphics* g, RectanglePropertyHolderBase* h, const Pax::Color& fill,
               const Pax::Color& outline)
    {
        const math::Point2<int> s = h->screen_position();
        const math::Dimensions2<int> d = h->dimensions();
        const Pax::Color saved = g->GetColor();
        g->SetColor(fill);
        g->FillRect(s.x, s.y, d.width - 1, d.height - 1);
        g->SetColor(outline);
        g->DrawRect(s.x, s.y, d.width - 1, d.height - 1);
        g->SetColor(saved);
    }

    void label_box(Pax::Graphics* g, int x, int y, int w, int h)
    {
        const Pax::Color saved = g->GetColor();
        g->SetColor(kLabelBack);
        g->FillRect(x, y, w, h);
        g->SetColor(saved);
    }

    void labels(Pax::Graphics* g, RectanglePropertyHolderBase* h)
    {
        boost::shared_ptr<Pax::SysFont> font = sys_font_cache().find(kLabelFace, kLabelPoints);
        if (!font)
            return;
        const int fh = font->GetHeight();
        const int asc = font->GetAscent();
        const math::Point2<int> s = h->screen_position();
        const math::Dimensions2<int> d = h->dimensions();
        const int app_w = app_width(), app_h = app_height();
        const Pax::Rect clip(0, 0, app_w, app_h);

        // Position, above the top-left corner (inside it when there is no room above).
        const std::wstring pos_text = widen(to_string(s));
        const int pos_w = font->StringWidth(pos_text);
        int box_x = s.x, box_y = s.y - fh - 2;
        const bool below = box_y < 0;
        if (below) {
            box_x = s.x + 1;
            box_y = s.y + 1;
        }
        const int text_y = below ? s.y + asc + 2 : s.y - 4;
        label_box(g, box_x, box_y, pos_w + 4, fh + 2);
        font->DrawString(g, box_x + 2, text_y, pos_text, kLabelText, clip);
        const int pos_right = box_x + pos_w + 4;

        // Name: the last part of the path, centred over the holder and right of the position.
        const std::string& path = name_of(h);
        const std::string::size_type slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!name.empty()) {
            const std::wstring text = widen(name);
            const int tw = font->StringWidth(text);
            int x = s.x + (d.width - tw) / 2;
            if (below)
                x += 1;
            if (x <= pos_right)
                x = pos_right + 1;
            label_box(g, x, box_y, tw + 4, fh + 2);
            font->DrawString(g, x + 2, text_y, text, kLabelText, clip);
        }

        // Size, under the bottom-right corner (inside it when it would leave the window).
        const std::wstring size_text =
            widen(std::to_string(d.width) + " x " + std::to_string(d.height));
        const int tw = font->StringWidth(size_text);
        if (s.y + d.height + fh + 2 > app_h) {
            label_box(g, s.x + d.width - tw - 5, s.y + d.height - fh - 3, tw + 4, fh + 2);
            font->DrawString(g, s.x + d.width - tw - 3, s.y + d.height - 3, size_text, kLabelText,
                             clip);
        } else {
            label_box(g, s.x + d.width - tw - 4, s.y + d.height, tw + 4, fh + 2);
            font->DrawString(g, s.x + d.width - tw - 3, s.y + d.height + asc + 1, size_text,
                             kLabelText, clip);
        }
    }

    static const std::string& name_of(RectanglePropertyHolderBase* h) { return h->name(); }

    int app_width() const
    {
        Pax::PaxAppBase* app = Pax::GetApp();
        return app ? app->GetAppWidth() : mWidth;
    }
    int app_height() const
    {
        Pax::PaxAppBase* app = Pax::GetApp();
        return app ? app->GetAppHeight() : mHeight;
    }

    void Update() override
    {
        Pax::Widget::Update();
        // The frames follow holders that move on their own: draw every frame.
        MarkDirty();
    }

    void Draw(Pax::Graphics* g) override
    {
        for (RectanglePropertyHolderBase* h : selected())
            frame(g, h, kSelectedFill, kSelectedOutline);
        if (grabbed) {
            frame(g, grabbed, kGrabbedFill, kActiveOutline);
            labels(g, grabbed);
        } else if (hovered) {
            frame(g, hovered, kHoveredFill, kActiveOutline);
            labels(g, hovered);
        }
    }

    // --- mouse ----------------------------------------------------------------------------

    void MouseMove(int x, int y) override
    {
        mouse_x = x;
        mouse_y = y;
        hovered = find_at(x, y);
    }

    void MouseDown(int x, int y, int button, int) override
    {
        if (button == 0) {
            if (current)
                return;
            last_drag_x = x;
            last_drag_y = y;
            if (!key_down(kShift))
                grabbed = find_at(x, y);
            if (grabbed) {
                current.reset(new MoveRecord);
                current->holders.push_back(grabbed);
                current->dx = x;
                current->dy = y;
            }
        } else if (button == 1) {
            each_selected_listener([](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
                l->on_deselected(h);
            });
            if (RectanglePropertyHolderBase* h = find_at(x, y)) {
                if (key_down(kCtrl)) {
                    selection().add_to_selection(h->properties());
                } else {
                    selection().select(h->properties());
                    const Pax::Point abs = GetAbsolutePosition();
                    platform::Point origin{};
                    if (Pax::PaxAppBase* app = Pax::GetApp())
                        origin = platform::client_origin_of(app->mMainWindow.load());
                    selection().popup(h->properties(), x + abs.mX + origin.x, y + abs.mY + origin.y);
                }
            } else {
                selection().clear_selection();
            }
            each_selected_listener([](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
                l->on_selected(h);
            });
        }
    }

    void MouseDrag(int x, int y) override
    {
        mouse_x = x;
        mouse_y = y;
        const bool shift = key_down(kShift);
        if (grabbed && !shift) {
            move_by(grabbed, x - last_drag_x, y - last_drag_y);
            last_drag_x = x;
            last_drag_y = y;
        } else if (shift) {
            const int dx = x - last_drag_x, dy = y - last_drag_y;
            last_drag_x = x;
            last_drag_y = y;
            if ((dx != 0 || dy != 0) && !grabbed) {
                const std::vector<RectanglePropertyHolderBase*> moved = selected();
                for (RectanglePropertyHolderBase* h : moved)
                    move_by(h, dx, dy);
                start_move(moved);
                current->dx += dx;
                current->dy += dy;
            }
        }
    }

    void MouseUp(int x, int y, int button, int) override
    {
        if (button != 0)
            return;
        if (current && grabbed) {
            current->dx = x - current->dx;
            current->dy = y - current->dy;
            record(*current);
            current.reset();
        }
        grabbed = nullptr;
    }
    using Pax::Widget::MouseUp;
    using Pax::Widget::MouseDown;

    void MouseWheel(int delta) override
    {
        if (delta > 0) {
            for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
                RectanglePropertyHolderBase* h = *it;
                if (h->is_visible() && contains(h, mouse_x, mouse_y)) {
                    holders.erase(std::next(it).base());
                    holders.push_front(h);
                    break;
                }
            }
        } else if (delta < 0) {
            for (auto it = holders.begin(); it != holders.end(); ++it) {
                RectanglePropertyHolderBase* h = *it;
                if (h->is_visible() && contains(h, mouse_x, mouse_y)) {
                    holders.erase(it);
                    holders.push_back(h);
                    break;
                }
            }
        }
        hovered = find_at(mouse_x, mouse_y);
    }

    // --- keys -----------------------------------------------------------------------------

    void KeyDown(int key) override
    {
        if (key == kCtrl) {
            ctrl_held = true;
            each_listener([](FwVisualHoldersEventListener* l) { l->set_ctrl_down(true); });
        }
        const bool shift = key_down(kShift);
        each_listener([shift](FwVisualHoldersEventListener* l) { l->set_shift_down(shift); });

        const bool arrow = key >= kLeft && key <= kDown;
        if (arrow && key_down(kCtrl) && !grabbed) {
            align(key);
        } else if (arrow && shift && !grabbed) {
            const int dx = key == kLeft ? -1 : key == kRight ? 1 : 0;
            const int dy = key == kUp ? -1 : key == kDown ? 1 : 0;
            const std::vector<RectanglePropertyHolderBase*> moved = selected();
            for (RectanglePropertyHolderBase* h : moved)
                move_by(h, dx, dy);
            start_move(moved);
            current->dx += dx;
            current->dy += dy;
        }
        each_selected_listener([key](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
            l->on_key_down(h, key);
        });
    }

    // Lines the selection up with its first holder; an alignment is never undone.
    void align(int key)
    {
        const std::vector<RectanglePropertyHolderBase*> sel = selected();
        if (sel.empty())
            return;
        const math::Point2<int> p0 = sel.front()->position();
        const math::Dimensions2<int> d0 = sel.front()->dimensions();
        for (std::size_t i = 1; i < sel.size(); ++i) {
            RectanglePropertyHolderBase* h = sel[i];
            const math::Point2<int> p = h->position();
            const math::Dimensions2<int> d = h->dimensions();
            math::Point2<int> to = p;
            if (key == kLeft)
                to.x = p0.x;
            else if (key == kRight)
                to.x = p0.x + d0.width - d.width;
            else if (key == kUp)
                to.y = p0.y;
            else
                to.y = p0.y + d0.height - d.height;
            h->set_position(to);
        }
        start_move(sel);
    }

    void KeyUp(int key) override
    {
        if (!grabbed && current) {
            record(*current);
            current.reset();
        }
        if (key == kCtrl) {
            ctrl_held = false;
            each_listener([](FwVisualHoldersEventListener* l) { l->set_ctrl_down(false); });
        }
    }

    void KeyChar(wchar_t c) override
    {
        if (c == kUndoChar) {
            const bool shift = key_down(kShift);
            std::list<MoveRecord>& from = shift ? redo : undo;
            std::list<MoveRecord>& to = shift ? undo : redo;
            if (!from.empty()) {
                MoveRecord step = from.back();
                from.pop_back();
                const int sign = shift ? 1 : -1;
                for (RectanglePropertyHolderBase* h : step.holders)
                    if (registered(h))
                        move_by(h, sign * step.dx, sign * step.dy);
                to.push_back(step);
            }
        }
        const uint16_t unit = static_cast<uint16_t>(c);
        each_selected_listener([unit](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
            l->on_key_char(h, unit);
        });
    }
};

boost::shared_ptr<FwVisualHoldersManager> FwVisualHoldersManager::create()
{
    return boost::shared_ptr<FwVisualHoldersManager>(new FwVisualHoldersManager);
}

FwVisualHoldersManager* FwVisualHoldersManager::instance() { return published.load(); }

void FwVisualHoldersManager::set_instance(FwVisualHoldersManager* overlay) { published.store(overlay); }

bool FwVisualHoldersManager::is_enabled()
{
    FwVisualHoldersManager* overlay = instance();
    return overlay && overlay->is_on();
}

FwVisualHoldersManager::FwVisualHoldersManager() {}

FwVisualHoldersManager::~FwVisualHoldersManager()
{
    FwVisualHoldersManager* self = this;
    published.compare_exchange_strong(self, nullptr);
    delete impl_;
}

FwVisualHoldersManager::Impl& FwVisualHoldersManager::impl() const
{
    if (!impl_) {
        impl_ = new Impl;
        impl_->slot = &impl_;
    }
    return *impl_;
}

bool FwVisualHoldersManager::is_on() const { return impl_ && impl().on; }

void FwVisualHoldersManager::release_if_disabled()
{
    if (impl_ && !impl().on) {
        delete impl_;
        impl_ = nullptr;
    }
}

void FwVisualHoldersManager::show()
{
    Impl& m = impl();
    if (m.on)
        return;
    Pax::PaxAppBase* app = Pax::GetApp();
    if (app && app->mWidgetManager) {
        m.Resize(0, 0, app->GetAppWidth(), app->GetAppHeight());
        app->mWidgetManager->AddWidget(&m);
        // Above every other widget, so that it takes all of the mouse.
        app->mWidgetManager->BringToFront(&m);
        app->mWidgetManager->SetFocus(&m);
    }
    m.on = true;
    m.each_selected_listener([](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
        l->on_selected(h);
    });
    m.saved_cursor_shown = platform::cursor_shown();
    if (app) {
        m.saved_custom_cursors = app->mCustomCursorsEnabled;
        m.saved_cursor_kind = app->GetCursorKind();
        app->SetCursorKind(0);
        app->EnableCustomCursors(false);
        platform::window_system().show_cursor(true);
    }
}

void FwVisualHoldersManager::hide()
{
    Impl& m = impl();
    if (!m.on)
        return;
    if (m.mParent)
        m.mParent->RemoveWidget(&m);
    m.on = false;
    if (Pax::PaxAppBase* app = Pax::GetApp()) {
        app->SetCursorKind(m.saved_cursor_kind);
        app->EnableCustomCursors(m.saved_custom_cursors);
        platform::window_system().show_cursor(m.saved_cursor_shown);
    }
    m.each_selected_listener([](RectanglePropertyHolderBase* h, FwVisualHoldersEventListener* l) {
        l->on_deselected(h);
    });
    m.undo.clear();
    m.redo.clear();
    // A drag cut short by hiding must not hold the next one back.
    m.grabbed = nullptr;
    m.current.reset();
}

void FwVisualHoldersManager::register_holder(RectanglePropertyHolderBase* holder)
{
    unregister_holder(holder);
    impl().holders.push_back(holder);
}

void FwVisualHoldersManager::unregister_holder(RectanglePropertyHolderBase* holder)
{
    Impl& m = impl();
    auto it = std::find(m.holders.begin(), m.holders.end(), holder);
    if (it == m.holders.end())
        return;
    if (m.hovered == holder)
        m.hovered = nullptr;
    if (m.grabbed == holder) {
        // The drag under way was of this holder alone.
        m.grabbed = nullptr;
        m.current.reset();
    }
    for (std::list<MoveRecord>* records : {&m.undo, &m.redo}) {
        for (auto r = records->begin(); r != records->end();) {
            auto& hs = r->holders;
            hs.erase(std::remove(hs.begin(), hs.end(), holder), hs.end());
            r = hs.empty() ? records->erase(r) : std::next(r);
        }
    }
    // The move being built must not keep it either.
    if (m.current) {
        auto& hs = m.current->holders;
        hs.erase(std::remove(hs.begin(), hs.end(), holder), hs.end());
    }
    m.listeners.erase(holder);
    m.holders.erase(it);
}

void FwVisualHoldersManager::add_listener(RectanglePropertyHolderBase* holder,
                                          FwVisualHoldersEventListener* listener)
{
    listener->set_ctrl_down(impl().ctrl_held);
    impl().listeners[holder].push_back(listener);
}

RectanglePropertyHolderBase* FwVisualHoldersManager::find_holder_at(int x, int y) const
{
    return impl().find_at(x, y);
}

void FwVisualHoldersManager::set_selection(HolderSelection* selection)
{
    impl().selection_source = selection;
}

std::vector<RectanglePropertyHolderBase*> FwVisualHoldersManager::selected_holders() const
{
    return impl().selected();
}

const std::list<RectanglePropertyHolderBase*>& FwVisualHoldersManager::holders() const
{
    return impl().holders;
}

RectanglePropertyHolderBase* FwVisualHoldersManager::hovered() const { return impl().hovered; }
RectanglePropertyHolderBase* FwVisualHoldersManager::grabbed() const { return impl().grabbed; }
const std::list<MoveRecord>& FwVisualHoldersManager::undo_list() const { return impl().undo; }
const std::list<MoveRecord>& FwVisualHoldersManager::redo_list() const { return impl().redo; }
const MoveRecord* FwVisualHoldersManager::current_move() const { return impl().current.get(); }
Pax::Widget* FwVisualHoldersManager::widget() { return &impl(); }

} // namespace fw
} // namespace corva
