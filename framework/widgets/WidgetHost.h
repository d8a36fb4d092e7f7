#pragma once
// What the widgets ask of the application: frame time, cursor, clipboard,
// the nested update step of a waiting dialog and the dialog bookkeeping. The
// application object implements it; tests give a small fake.

#include <string>

namespace Pax {

class DialogListener;

class WidgetHost {
 public:
  // Milliseconds per update step.
  virtual int GetFrameTime() const = 0;
  // Cursor kinds: 0 arrow, 1 hand, 2 dragging, 3 text.
  virtual void SetCursorKind(int kind) = 0;
  // Drops a cursor handed over by an embedded control.
  virtual void ClearForeignCursor() = 0;
  // One step of the main loop; false when the loop must stop.
  virtual bool UpdateAppStep(bool* updated) = 0;
  // Removes the dialog of that id; false when there is none.
  virtual bool RemoveDialog(int id) = 0;
  virtual DialogListener* GetDialogListener() = 0;
  virtual bool CopyToClipboard(const std::string& text) = 0;
  virtual std::string GetClipboard() = 0;
  // The main window is active.
  virtual bool IsAppActive() const = 0;
  // The design size of the game area.
  virtual int GetAppWidth() const = 0;
  virtual int GetAppHeight() const = 0;

 protected:
  ~WidgetHost() = default;
};

}  // namespace Pax
