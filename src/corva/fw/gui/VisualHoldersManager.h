#pragma once
// The visual holders overlay: a developer tool laid over the whole window that frames the
// rectangle property holders of what is shown, labels the one under the mouse, and lets the
// developer drag, nudge and align holders, with undo and redo. Every move goes through the
// holder's set_position, so it reaches the "position" property, the live control or spot and
// the property file.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Pax {
class Widget;
}

namespace corva {
namespace properties {
class Properties;
}
namespace fw {

class RectanglePropertyHolderBase;

// Told about keys and selection changes of one holder while the overlay is on.
class FwVisualHoldersEventListener {
public:
    virtual ~FwVisualHoldersEventListener() = default;
    virtual void on_key_down(RectanglePropertyHolderBase*, int) {}
    virtual void on_key_char(RectanglePropertyHolderBase*, uint16_t) {}
    virtual void on_selected(RectanglePropertyHolderBase*) {}
    virtual void on_deselected(RectanglePropertyHolderBase*) {}

    bool is_ctrl_down() const { return ctrl_down_; }
    bool is_shift_down() const { return shift_down_; }
    void set_ctrl_down(bool down) { ctrl_down_ = down; }
    void set_shift_down(bool down) { shift_down_ = down; }

private:
    bool ctrl_down_ = false;
    bool shift_down_ = false;
};

// The selection the overlay works on; it belongs to the property window.
class HolderSelection {
public:
    virtual ~HolderSelection() = default;
    // Appends the selected sets in the window's order; false when there are none.
    virtual bool get_selection(std::vector<properties::Properties*>& out) = 0;
    virtual void select(properties::Properties* set) = 0;
    virtual void add_to_selection(properties::Properties* set) = 0;
    // Opens the window's menu for the set at a point of the screen.
    virtual void popup(properties::Properties* set, int screen_x, int screen_y) = 0;
    virtual void clear_selection() = 0;
};

// One undoable move: the holders moved and their displacement.
struct MoveRecord {
    std::vector<RectanglePropertyHolderBase*> holders;
    int dx = 0, dy = 0;
};

class FwVisualHoldersManager {
public:
    class Impl;

    // A hidden overlay with no holders.
    static boost::shared_ptr<FwVisualHoldersManager> create();
    // The published overlay; null when the overlay is not in use.
    static FwVisualHoldersManager* instance();
    static void set_instance(FwVisualHoldersManager* overlay);
    // An overlay is published and on.
    static bool is_enabled();

    // Deletes the widget, taking it out of the widget manager when it is still shown there.
    ~FwVisualHoldersManager();
    FwVisualHoldersManager(const FwVisualHoldersManager&) = delete;
    FwVisualHoldersManager& operator=(const FwVisualHoldersManager&) = delete;

    bool is_on() const;
    // Deletes the widget unless it is shown (a widget manager that deletes its widgets then
    // deletes it); the handle then stays as a hidden overlay without holders.
    void release_if_disabled();
    // Lays the overlay over the application's window, takes the focus and shows the arrow
    // cursor; nothing when it is on already.
    void show();
    // Takes the overlay away, puts the cursor back as it was and forgets the undo and redo
    // steps; nothing when it is off.
    void hide();
    // Appends the holder, moving an earlier entry of it to the end.
    void register_holder(RectanglePropertyHolderBase* holder);
    // Forgets the holder everywhere; nothing when it is not registered.
    void unregister_holder(RectanglePropertyHolderBase* holder);
    void add_listener(RectanglePropertyHolderBase* holder, FwVisualHoldersEventListener* listener);
    // The topmost visible holder whose rectangle on the screen holds the point, or null.
    RectanglePropertyHolderBase* find_holder_at(int x, int y) const;

    // The source of the selection; null goes back to the property window.
    void set_selection(HolderSelection* selection);
    // The registered holders whose sets are selected, in the selection's order.
    std::vector<RectanglePropertyHolderBase*> selected_holders() const;

    const std::list<RectanglePropertyHolderBase*>& holders() const;
    RectanglePropertyHolderBase* hovered() const;
    RectanglePropertyHolderBase* grabbed() const;
    const std::list<MoveRecord>& undo_list() const;
    const std::list<MoveRecord>& redo_list() const;
    // The move being built, or null.
    const MoveRecord* current_move() const;
    Pax::Widget* widget();

private:
    FwVisualHoldersManager();
    // The widget; a widget manager may delete it while it is shown, and then a new hidden one
    // takes its place at the next use.
    Impl& impl() const;
    mutable Impl* impl_ = nullptr;
};

} // namespace fw
} // namespace corva
