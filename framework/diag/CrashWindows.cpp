/*
 * Turns the description of a crash report window into live widgets and runs that window until the
 * user answers. Texts, edits and buttons become widgets whose manager draws them into a memory
 * image; the image is presented in a platform window, and the window's mouse and key messages go
 * back to the same manager. A pressed button leaves its text behind, which the polling loop takes
 * as the answer. A question window lives for one call, while the progress window stays open
 * between calls and is closed before the next question.
 */
#include "framework/diag/CrashWindows.h"

#include <chrono>
#include <map>
#include <thread>

#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Sdl.h"
#include "platform/window/Window.h"

namespace Pax {
namespace CrashHandler {
namespace {

// The classic system colours of dialogs. The report process draws before
// the program's static objects are all made, so these are made when used.
enum : uint32_t {
  kFace = 0xD4D0C8,
  kHighlight = 0xFFFFFF,
  kLight = 0xD4D0C8,
  kShadow = 0x808080,
  kDarkShadow = 0x404040,
  kText = 0x000000,
  kGrayText = 0x808080,
  kWindow = 0xFFFFFF,
  kScrollTrack = 0xECE9D8,
};
Color rgb(uint32_t c) { return Color(int(c >> 16) & 0xFF, int(c >> 8) & 0xFF, int(c) & 0xFF); }
constexpr int kScrollWidth = 16;

// Dropping the carriage returns leaves a single newline for a CR LF pair. A character beyond
// U+FFFF stays two UTF-16 units, which narrow() joins again.
std::wstring widen(const std::string& utf8) {
  std::wstring out;
  for (char16_t c : platform::utf8_to_utf16(utf8.c_str()))
    if (c != u'\r') out += static_cast<wchar_t>(c);
  return out;
}

std::string narrow(const std::wstring& text) {
  std::u16string units;
  for (wchar_t c : text) units += static_cast<char16_t>(c);
  return platform::utf16_to_utf8(units);
}

// The host the widgets of a report window ask: no application is there.
class Host : public WidgetHost {
 public:
  int GetFrameTime() const override { return 10; }
  void SetCursorKind(int) override {}
  void ClearForeignCursor() override {}
  bool UpdateAppStep(bool* updated) override {
    if (updated) *updated = false;
    return false;
  }
  bool RemoveDialog(int) override { return false; }
  DialogListener* GetDialogListener() override { return nullptr; }
  bool CopyToClipboard(const std::string&) override { return false; }
  std::string GetClipboard() override { return {}; }
  bool IsAppActive() const override { return true; }
  int GetAppWidth() const override { return width; }
  int GetAppHeight() const override { return height; }
  int width = 0, height = 0;
};

// The window's face.
struct Backdrop : Widget {
  void Draw(Graphics* g) override {
    g->SetColor(rgb(kFace));
    g->FillRect(0, 0, mWidth, mHeight);
  }
};

// A text or edit control: wrapped text, with a sunken border and a vertical
// scroll bar when it has them; an editable one takes typed characters.
struct TextBox : Widget {
  // Paints from back to front: fill, border, scroll bar, then the text in the width that is left.
  // A box 300 pixels wide with border and scroll bar has 300 - 4 - 16 = 280 for its text, less a
  // small margin on both sides.
  void Draw(Graphics* g) override {
    g->SetColor(rgb(editable ? kWindow : kFace));
    g->FillRect(0, 0, mWidth, mHeight);
    int inset = 0;
    if (border) {
      g->SetColor(rgb(kShadow));
      g->FillRect(0, 0, mWidth - 1, 1);
      g->FillRect(0, 0, 1, mHeight - 1);
      g->SetColor(rgb(kHighlight));
      g->FillRect(0, mHeight - 1, mWidth, 1);
      g->FillRect(mWidth - 1, 0, 1, mHeight);
      g->SetColor(rgb(kDarkShadow));
      g->FillRect(1, 1, mWidth - 3, 1);
      g->FillRect(1, 1, 1, mHeight - 3);
      g->SetColor(rgb(kLight));
      g->FillRect(1, mHeight - 2, mWidth - 2, 1);
      g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
      inset = 2;
    }
    int text_width = mWidth - 2 * inset;
    if (vscroll) {
      const int x = mWidth - inset - kScrollWidth, h = mHeight - 2 * inset;
      g->SetColor(rgb(kScrollTrack));
      g->FillRect(x, inset, kScrollWidth, h);
      for (int y : {inset, inset + h - kScrollWidth}) {
        g->SetColor(rgb(kFace));
        g->FillRect(x, y, kScrollWidth, kScrollWidth);
        g->SetColor(rgb(kHighlight));
        g->FillRect(x, y, kScrollWidth - 1, 1);
        g->FillRect(x, y, 1, kScrollWidth - 1);
        g->SetColor(rgb(kShadow));
        g->FillRect(x, y + kScrollWidth - 1, kScrollWidth, 1);
        g->FillRect(x + kScrollWidth - 1, y, 1, kScrollWidth);
      }
      text_width -= kScrollWidth;
    }
    if (!font) return;
    // Clip, font and colour are set on a copy, so the caller's Graphics keeps its own. The clip is
    // needed because the text rectangle is as tall as the whole box, and long text would run over
    // the border.
    Graphics clipped(*g);
    clipped.ClipRect(inset + 1, inset + 1, text_width - 2, mHeight - 2 * inset - 2);
    clipped.SetFont(font);
    clipped.SetColor(rgb(kText));
    DrawWrappedText(&clipped, Rect(inset + 2, inset + 1, text_width - 4, mHeight), text, -1, -1);
  }
  // Takes characters, not key codes: 8 is backspace, 13 is Enter and is stored as a newline, and
  // other control characters add nothing. Printable characters are accepted while the text is
  // shorter than 8191 units.
  void KeyChar(wchar_t c) override {
    if (!editable) return;
    if (c == 8) {
      if (!text.empty()) text.pop_back();
    } else if (c == 13) {
      text += L'\n';
    } else if (c >= 32 && text.size() < 8191) {
      text += c;
    }
    MarkDirty();
  }
  std::wstring text;
  std::shared_ptr<Font> font;
  bool border = false, vscroll = false, editable = false;
};

}  // namespace

// The order of the members matters: the manager is constructed with the host's address, so the
// host comes first, and both outlive the widgets declared after them. The manager gets plain
// pointers to widgets that are owned here.
struct ReportWindow::Impl : ButtonListener {
  explicit Impl(const WindowSpec& s) : spec(s), manager(&host) {
    host.width = spec.width, host.height = spec.height;
    manager.SetScreenMapping({0, 0, spec.width, spec.height}, {0, 0, spec.width, spec.height});
    backdrop.Resize(0, 0, spec.width, spec.height);
    backdrop.mMouseVisible = false;
    manager.AddWidget(&backdrop);
    for (size_t i = 0; i < spec.controls.size(); ++i) {
      const Control& c = spec.controls[i];
      std::shared_ptr<Font> f = FontOf(c.font);
      if (c.kind == Control::kButton) {
        // The id is the index in spec.controls, not in buttons, because OnButtonPress looks the
        // text up there: after a text and an edit, the button gets id 2 although it is buttons[0].
        auto b = std::make_unique<ButtonWidget>(static_cast<int>(i), this);
        b->mLabel = widen(c.text);
        b->SetFont(f);
        const uint32_t colors[] = {c.enabled ? kText : kGrayText, c.enabled ? kText : kGrayText, kDarkShadow,
                                   kHighlight, kShadow, kFace};
        for (int k = 0; k < 6; ++k) b->SetColor(k, rgb(colors[k]));
        b->Resize(c.x, c.y, c.width, c.height);
        b->SetDisabled(!c.enabled);
        manager.AddWidget(b.get());
        buttons.push_back(std::move(b));
      } else {
        auto t = std::make_unique<TextBox>();
        t->text = widen(c.text);
        t->font = f;
        t->border = c.border, t->vscroll = c.vscroll, t->editable = c.kind == Control::kEdit && !c.read_only;
        t->Resize(c.x, c.y, c.width, c.height);
        t->mWantsFocus = t->editable;
        manager.AddWidget(t.get());
        // When several text or edit controls ask for the focus, the last one wins; the flag is not
        // looked at for buttons.
        if (c.focus) focus = t.get();
        boxes.push_back(std::move(t));
      }
    }
    if (focus) manager.SetFocus(focus);
  }
  // The manager still holds plain pointers to the widgets, so they are taken out before the
  // members that own them are destroyed.
  ~Impl() {
    for (auto& b : buttons) manager.RemoveWidget(b.get());
    for (auto& t : boxes) manager.RemoveWidget(t.get());
    manager.RemoveWidget(&backdrop);
  }
  // Makes a font at its first use and shares it among the controls that name it. A font without a
  // face yields null, and a TextBox then draws no text; the empty slot stays in the map and is
  // tried again at the next request.
  std::shared_ptr<Font> FontOf(const std::string& which) {
    auto& f = fonts[which];
    if (!f) {
      const FontSpec s = ReportFont(which);
      if (s.face.empty()) return nullptr;
      f = std::make_shared<SysFont>(s.face, s.points, s.weight >= 700);
    }
    return f;
  }
  // Holds one press: a second one before TakePressed() replaces the first. A button with an empty
  // text could not be told from no press at all.
  void OnButtonPress(int id) override {
    if (id >= 0 && static_cast<size_t>(id) < spec.controls.size()) pressed = spec.controls[size_t(id)].text;
  }

  WindowSpec spec;
  Host host;
  WidgetManager manager;
  Backdrop backdrop;
  std::map<std::string, std::shared_ptr<Font>> fonts;
  std::vector<std::unique_ptr<ButtonWidget>> buttons;
  std::vector<std::unique_ptr<TextBox>> boxes;
  TextBox* focus = nullptr;
  std::string pressed;
};

ReportWindow::ReportWindow(const WindowSpec& spec) : mImpl(std::make_unique<Impl>(spec)) {}
ReportWindow::~ReportWindow() = default;

const WindowSpec& ReportWindow::Spec() const { return mImpl->spec; }

void ReportWindow::Draw(MemoryImage& image) {
  image.Create(mImpl->spec.width, mImpl->spec.height);
  Graphics g(&image);
  mImpl->manager.DrawWidgetsTo(&g);
}

void ReportWindow::MouseMove(int x, int y) { mImpl->manager.HandleMouseMove(x, y); }
void ReportWindow::MouseDown(int x, int y) {
  mImpl->manager.HandleMouseMove(x, y);
  mImpl->manager.HandleMouseDown(x, y, 1);
}
void ReportWindow::MouseUp(int x, int y) { mImpl->manager.HandleMouseUp(x, y, 1); }
void ReportWindow::KeyDown(int key) { mImpl->manager.HandleKeyDown(key); }
void ReportWindow::KeyChar(wchar_t c) { mImpl->manager.HandleKeyChar(static_cast<uint16_t>(c)); }

// The boxes leave out the buttons and so need a counter of their own: after a text and a button,
// the edit at control 2 is boxes[1]. The description is updated along with the widget, so that the
// next call can find the control by its new text.
void ReportWindow::SetText(const std::string& old_text, const std::string& text) {
  for (size_t i = 0, box = 0; i < mImpl->spec.controls.size(); ++i) {
    Control& c = mImpl->spec.controls[i];
    if (c.kind == Control::kButton) continue;
    TextBox* t = mImpl->boxes[box++].get();
    if (c.text != old_text) continue;
    c.text = text;
    t->text = widen(text);
    t->MarkDirty();
    return;
  }
}

std::string ReportWindow::TakePressed() {
  std::string p;
  p.swap(mImpl->pressed);
  return p;
}

std::string ReportWindow::EditText() const {
  for (const auto& t : mImpl->boxes)
    if (t->editable) return narrow(t->text);
  return {};
}

// GetBits() is not const, hence the cast; the pixels are just read. They are copied because the
// PNG writer takes an ImageLib::Image. An empty picture gives false.
bool WritePicture(const std::string& path, const MemoryImage& image) {
  const uint32_t* bits = const_cast<MemoryImage&>(image).GetBits();
  if (!bits || image.mWidth <= 0 || image.mHeight <= 0) return false;
  ImageLib::Image copy(image.mWidth, image.mHeight);
  std::copy(bits, bits + size_t(image.mWidth) * size_t(image.mHeight), copy.mBits);
  return ImageLib::WritePNGImage(path, &copy);
}

// ------------------------------------------------------------ on the screen

// A report window on the screen: its widgets, the platform window and the
// last frame shown.
struct WindowAnswers::Shown {
  // When the window cannot be created, id stays 0 and no frame sink is made, so id has to be
  // tested before anything is presented.
  Shown(platform::WindowSystem& s, const WindowSpec& spec) : system(s), window(spec) {
    platform::WindowDesc desc;
    desc.title = platform::utf8_to_utf16(spec.title.c_str());
    desc.x = spec.x, desc.y = spec.y, desc.width = spec.width, desc.height = spec.height;
    id = system.create_window(desc);
    if (!id) return;
    system.create_frame_sink(id, spec.width, spec.height);
    system.show_window(id, platform::Show::show_normal);
    system.set_foreground(id);
  }
  ~Shown() {
    if (id) {
      system.destroy_frame_sink(id);
      system.destroy_window(id);
    }
  }
  void Present() {
    window.Draw(frame);
    system.present_frame(id, frame.GetBits(), frame.mWidth, frame.mHeight, frame.mWidth * 4);
  }
  // Handles the waiting messages; false when the window was closed.
  bool Pump() {
    // Goes on emptying the queue after a close message; messages for other windows are skipped.
    platform::Message m;
    bool open = true;
    while (system.peek_message(m)) {
      if (m.window != id) continue;
      const int x = platform::point_x(m.lparam), y = platform::point_y(m.lparam);
      switch (m.msg) {
        case platform::Msg::close: open = false; break;
        case platform::Msg::mouse_move: window.MouseMove(x, y); break;
        case platform::Msg::left_down: window.MouseDown(x, y); break;
        case platform::Msg::left_up: window.MouseUp(x, y); break;
        case platform::Msg::key_down: window.KeyDown(static_cast<int>(m.wparam)); break;
        case platform::Msg::character: window.KeyChar(static_cast<wchar_t>(m.wparam)); break;
        default: break;
      }
    }
    return open;
  }
  platform::WindowSystem& system;
  ReportWindow window;
  platform::WindowId id = 0;
  MemoryImage frame;
};

WindowAnswers::WindowAnswers(platform::WindowSystem& system, std::string pictures)
    : mSystem(system), mPictures(std::move(pictures)) {}
WindowAnswers::~WindowAnswers() = default;

// Closes a progress window left from a transfer, then polls with pauses of 20 ms until a button is
// pressed or the window is closed. A window that cannot be created answers "", the same as closing
// it.
std::string WindowAnswers::Press(const WindowSpec& spec) {
  mProgress.reset();
  Shown shown(mSystem, spec);
  if (!shown.id) return {};
  shown.Present();
  if (!mPictures.empty()) WritePicture(mPictures + "/" + spec.window_class + ".png", shown.frame);
  for (;;) {
    if (!shown.Pump()) return {};
    const std::string pressed = shown.window.TakePressed();
    if (!pressed.empty()) {
      // The typed text has to be saved now, because its box goes away with `shown` on return;
      // UserText() hands it out later.
      if (spec.title == "Error Details") mUserText = shown.window.EditText();
      return pressed;
    }
    shown.Present();
    mSystem.sleep_ms(20);
  }
}

bool WindowAnswers::Retry() {
  const int answer = mSystem.message_box(platform::utf8_to_utf16(kConnectionFailedText),
                                         u"Connection Failed", platform::box::retry_cancel);
  return answer == platform::box::answer_retry;
}

// The window is made on the first call and kept, so later calls just change its text. If there is
// no window the answer is true, and the transfer goes on unseen.
bool WindowAnswers::Progress(int counter) {
  if (!mProgress) mProgress = std::make_unique<Shown>(mSystem, ProgressWindow(counter));
  if (!mProgress->id) return true;
  // controls[0] has to be the counter's line: its present text is what SetText() searches for.
  mProgress->window.SetText(mProgress->window.Spec().controls[0].text, ProgressText(counter));
  const bool open = mProgress->Pump();
  const bool abort = !open || mProgress->window.TakePressed() == "Abort";
  mProgress->Present();
  return !abort;
}

}  // namespace CrashHandler
}  // namespace Pax
