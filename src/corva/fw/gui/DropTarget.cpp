/*
 * Routes the drags that the window system reports to registered receivers, which the manager holds
 * as plain pointers. One window hook feeds on_window_drop, which drops events of other windows and
 * calls the matching drag step. Between steps, current_ remembers the receiver that was told of
 * the drag, so that it also hears when the drag moves off it. The hook is installed from
 * add_receiver only, so a main window set after that call takes effect with the next receiver
 * added.
 */
#include "corva/fw/gui/DropTarget.h"

namespace corva {
namespace fw {

namespace {
DropTargetManager* the_manager = nullptr;
platform::WindowId main_window = 0;

// Deletes a manager still alive when the program exits.
struct ExitRelease {
  ~ExitRelease() { shutdown_drop_target(); }
} exit_release;
}  // namespace

bool receiver_contains(DropReceiver& receiver, const math::Point2<int>& point) {
  const math::Point2<int> p = receiver.position();
  const math::Dimensions2<int> d = receiver.dimensions();
  // The sums are made in 64 bits so that a corner near the int limit can't overflow. With x = 10
  // and width 5, the columns 10 to 14 are inside and 15 is not; a width of 0 covers nothing.
  return int64_t(p.x) <= point.x && point.x < int64_t(p.x) + d.width && int64_t(p.y) <= point.y &&
         point.y < int64_t(p.y) + d.height;
}

void set_drop_main_window(platform::WindowId window) { main_window = window; }
platform::WindowId drop_main_window() { return main_window; }

void startup_drop_target() {
  if (!the_manager) the_manager = new DropTargetManager;
}

void shutdown_drop_target() {
  DropTargetManager* m = the_manager;
  // Cleared before the delete, so instance() gives null while the manager is being destroyed, and
  // a second call, such as the one at exit, deletes null and does nothing.
  the_manager = nullptr;
  delete m;
}

DropTargetManager* DropTargetManager::instance() { return the_manager; }

DropTargetManager::DropTargetManager() = default;

DropTargetManager::~DropTargetManager() {
  if (main_window && registered_) platform::window_system().set_drop_hook(nullptr);
}

void DropTargetManager::add_receiver(DropReceiver* receiver) {
  if (main_window && !registered_) {
    registered_ = true;
    // The hook captures this, so it must be taken off before the manager goes, which the
    // destructor does.
    platform::window_system().set_drop_hook([this](const platform::DropEvent& e) { on_window_drop(e); });
  }
  receivers_.push_back(receiver);
}

void DropTargetManager::remove_receiver(DropReceiver* receiver) {
  // Forgotten without an on_drag_leave call, so that later drag steps don't reach a receiver that
  // may be about to be destroyed.
  if (current_ == receiver) current_ = nullptr;
  for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
    if (*it == receiver) {
      receivers_.erase(it);
      break;
    }
  }
  if (receivers_.empty() && registered_ && main_window) {
    platform::window_system().set_drop_hook(nullptr);
    registered_ = false;
  }
}

DropReceiver* DropTargetManager::find(const math::Point2<int>& point, bool must_accept) {
  // Walks from the back because add_receiver appends: where receivers overlap, the newest wins.
  for (auto it = receivers_.rbegin(); it != receivers_.rend(); ++it) {
    if (receiver_contains(**it, point) && (!must_accept || (*it)->accepts_drop())) return *it;
  }
  return nullptr;
}

void DropTargetManager::drag_enter(const math::Point2<int>& point, const std::vector<std::string>& names) {
  if (!names.empty()) {
    current_ = nullptr;
    names_ = names;
    current_ = find(point, true);
    if (current_) current_->on_drag_enter(point, names_);
  }
  dragging_ = true;
}

void DropTargetManager::drag_over(const math::Point2<int>& point) {
  // The current receiver keeps the drag while it covers the point and accepts, even if a newer one
  // overlaps it there. Otherwise it is told of the leave before the search for a successor, which
  // gets an enter with the names kept since drag_enter.
  if (current_ && receiver_contains(*current_, point) && current_->accepts_drop()) {
    current_->on_drag_over(point);
    return;
  }
  if (current_) {
    current_->on_drag_leave();
    current_ = nullptr;
  }
  current_ = find(point, true);
  if (current_) current_->on_drag_enter(point, names_);
}

void DropTargetManager::drag_leave() {
  if (current_) current_->on_drag_leave();
  current_ = nullptr;
  names_.clear();
  dragging_ = false;
}

void DropTargetManager::drop(const math::Point2<int>& point, const std::vector<std::string>& names) {
  if (!names.empty()) {
    if (DropReceiver* r = find(point, false)) r->on_drop(point, names_);
    current_ = nullptr;
    names_.clear();
  }
  dragging_ = false;
}

void DropTargetManager::on_window_drop(const platform::DropEvent& e) {
  if (e.window != main_window) return;
  const math::Point2<int> point(e.point.x, e.point.y);
  switch (e.kind) {
    case platform::DropEvent::Kind::enter: drag_enter(point, e.names); break;
    case platform::DropEvent::Kind::over: drag_over(point); break;
    case platform::DropEvent::Kind::leave: drag_leave(); break;
    case platform::DropEvent::Kind::drop: drop(point, e.names); break;
  }
}

}  // namespace fw
}  // namespace corva
