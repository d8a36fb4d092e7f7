#pragma once
// Files dropped on the main window, handed to receivers that each cover a
// rectangle of the client area. The window takes drops only while at least
// one receiver is registered.

#include <list>
#include <string>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
#include "platform/window/Window.h"

namespace corva {
namespace fw {

class DropReceiver {
 public:
  virtual ~DropReceiver() = default;
  // The top-left corner in client coordinates and the size; asked again at
  // every test.
  virtual math::Point2<int> position() = 0;
  virtual math::Dimensions2<int> dimensions() = 0;
  virtual void on_drag_enter(const math::Point2<int>& point, const std::vector<std::string>& names) = 0;
  virtual void on_drag_over(const math::Point2<int>& point) = 0;
  virtual void on_drag_leave() = 0;
  virtual void on_drop(const math::Point2<int>& point, const std::vector<std::string>& names) = 0;
  virtual bool accepts_drop() = 0;
};

// Whether the receiver covers the point (right and bottom edges outside).
bool receiver_contains(DropReceiver& receiver, const math::Point2<int>& point);

class DropTargetManager {
 public:
  DropTargetManager();
  ~DropTargetManager();
  DropTargetManager(const DropTargetManager&) = delete;
  DropTargetManager& operator=(const DropTargetManager&) = delete;

  static DropTargetManager* instance();

  // Appends the receiver (a receiver may be listed twice); the first one
  // added while the main window exists makes the window take drops.
  void add_receiver(DropReceiver* receiver);
  // Removes the receiver's first entry; the last one out stops the drops.
  void remove_receiver(DropReceiver* receiver);
  DropReceiver* current_receiver() const { return current_; }
  bool is_dragging() const { return dragging_; }
  bool registered() const { return registered_; }

  // The steps of a drag, as the window system reports them; points are in
  // client coordinates.
  void drag_enter(const math::Point2<int>& point, const std::vector<std::string>& names);
  void drag_over(const math::Point2<int>& point);
  void drag_leave();
  void drop(const math::Point2<int>& point, const std::vector<std::string>& names);

 private:
  // The newest receiver that covers the point (and accepts, when asked).
  DropReceiver* find(const math::Point2<int>& point, bool must_accept);
  void on_window_drop(const platform::DropEvent& event);

  std::list<DropReceiver*> receivers_;
  bool registered_ = false;
  DropReceiver* current_ = nullptr;
  std::vector<std::string> names_;
  bool dragging_ = false;
};

void startup_drop_target();
void shutdown_drop_target();
// The main window (0: none yet), which the application sets.
void set_drop_main_window(platform::WindowId window);
platform::WindowId drop_main_window();

}  // namespace fw
}  // namespace corva
