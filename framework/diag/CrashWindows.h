#pragma once
// The crash report windows drawn with the framework's widgets and the
// system's fonts: each window description becomes a widget tree drawn into a
// memory image, and a window on the screen shows those frames and feeds its
// mouse and keys back to the widgets.

#include <memory>
#include <string>
#include <vector>

#include "framework/diag/CrashSubmit.h"

namespace platform {
class WindowSystem;
}

namespace Pax {

class MemoryImage;

namespace CrashHandler {

// One report window as widgets. Button presses are kept until taken.
class ReportWindow {
 public:
  explicit ReportWindow(const WindowSpec& spec);
  ~ReportWindow();
  ReportWindow(const ReportWindow&) = delete;
  ReportWindow& operator=(const ReportWindow&) = delete;

  const WindowSpec& Spec() const;
  // Draws the whole client area (the window description's size) into the image.
  void Draw(MemoryImage& image);
  // Input in client coordinates; click 1 is the left button.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void KeyDown(int key);
  void KeyChar(wchar_t c);
  // Sets the text of the first control whose text is `old_text`.
  void SetText(const std::string& old_text, const std::string& text);
  // The button pressed since the last call, "" when none.
  std::string TakePressed();
  // The text of the editable box (UTF-8), "" when there is none.
  std::string EditText() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> mImpl;
};

// Writes a 32-bit picture as PNG.
bool WritePicture(const std::string& path, const MemoryImage& image);

// Answers given by a person in windows on the screen: each window is drawn
// into a memory image and shown through the window system. When `pictures`
// is not empty, each window's first frame is also written there as
// "<window class>.png".
class WindowAnswers : public Answers {
 public:
  WindowAnswers(platform::WindowSystem& system, std::string pictures);
  ~WindowAnswers() override;
  std::string Press(const WindowSpec& window) override;
  std::string UserText() override { return mUserText; }
  bool Retry() override;
  bool Progress(int counter) override;

 private:
  platform::WindowSystem& mSystem;
  std::string mPictures, mUserText;
  struct Shown;
  std::unique_ptr<Shown> mProgress;
};

}  // namespace CrashHandler
}  // namespace Pax
