/*
 * Declares clickable widgets and the callbacks that carry their clicks outward. A button keeps an
 * id and a raw listener pointer and reports by that id, so one listener can serve several buttons.
 * The dialog is itself a ButtonListener, which lets it take the events of the buttons it holds,
 * and it has a DialogListener of its own for passing on the outcome. An answer can also be
 * collected by waiting for a result, which stays at a reserved value until one is set.
 */
#pragma once
// The push button, its nine-patch variant for dialogs and the message-box
// dialog, with the listeners they report to.

#include <memory>
#include <string>

#include "framework/widgets/Widget.h"

namespace Pax {

class Font;
class Image;

class ButtonListener {
 public:
  // The form with a click count falls back to the plain one, so a listener may override either.
  // Once a class overrides this form, the plain one is no longer reached through it unless the
  // override calls it.
  virtual void OnButtonPress(int id, int /*click_count*/) { OnButtonPress(id); }
  virtual void OnButtonPress(int) {}
  virtual void OnButtonDepress(int) {}
  virtual void OnButtonDownTick(int) {}
  virtual void OnButtonMouseEnter(int) {}
  virtual void OnButtonMouseLeave(int) {}
  virtual void OnButtonMouseMove(int, int, int) {}

 protected:
  // Protected and not virtual, so nobody can delete a listener through this interface. Whoever
  // owns the concrete object has to destroy it.
  ~ButtonListener() = default;
};

class DialogListener {
 public:
  virtual void OnDialogButtonPress(int, int) {}
  virtual void OnDialogButtonDepress(int, int) {}

 protected:
  ~DialogListener() = default;
};

// Makes the face the widgets fall back on when none was given. The font
// library installs its maker; without one the widgets draw no text.
using WidgetFontMaker = std::shared_ptr<Font> (*)(const std::wstring& face, int points, int charset);
// The maker is a plain function pointer, so a lambda can be installed only if it captures nothing.
void SetWidgetFontMaker(WidgetFontMaker maker);
std::shared_ptr<Font> MakeWidgetFont(const std::wstring& face, int points, int charset);

class ButtonWidget : public Widget {
 public:
  ButtonWidget(int id, ButtonListener* listener);

  void Update() override;
  void Draw(Graphics* g) override;
  void SetDisabled(bool disabled) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int click) override { Widget::MouseUp(x, y, click); }
  using Widget::MouseDown;
  using Widget::MouseUp;

  virtual void DrawButtonImage(Graphics* g, Image* image, const Rect& rect, int x, int y);
  virtual void SetFont(const std::shared_ptr<Font>& font);
  virtual bool IsButtonDown();

  static bool HasStateImage(const std::shared_ptr<Image>& image, const Rect& rect);

  int32_t mId;
  std::wstring mLabel;
  int32_t mLabelJustify = 0;
  std::shared_ptr<Font> mFont;
  // Each state pairs an image with a rect of its own. The images are reference counted, so many
  // buttons can share one.
  std::shared_ptr<Image> mButtonImage, mOverImage, mDownImage, mDisabledImage;
  Rect mNormalRect, mOverRect, mDownRect, mDisabledRect;
  bool mInverted = false;
  bool mBtnNoDraw = false;
  bool mFrameNoDraw = false;
  // Not owned. The listener has to stay valid for as long as the button can still report to it.
  ButtonListener* mButtonListener;
  double mOverAlpha = 0;
  double mOverAlphaSpeed = 0;
  double mOverAlphaFadeInSpeed = 0;

 private:
  bool NeedsHoverRedraw();
};

class DialogButton : public ButtonWidget {
 public:
  DialogButton(std::shared_ptr<Image> component_image, int id, ButtonListener* listener);
  void Draw(Graphics* g) override;

  std::shared_ptr<Image> mComponentImage;
  int32_t mTranslateX = 1, mTranslateY = 1;
  int32_t mTextOffsetX = 0, mTextOffsetY = 0;
};

class Dialog : public Widget, public ButtonListener {
 public:
  enum { BUTTONS_NONE = 0, BUTTONS_YES_NO = 1, BUTTONS_OK_CANCEL = 2, BUTTONS_FOOTER = 3 };
  // Yes, OK and the footer button share 1000, while No and Cancel share 1001. Code can therefore
  // test for the first or second button without knowing the mode, but telling Yes from OK takes
  // mButtonMode as well.
  enum { ID_YES = 1000, ID_NO = 1001, ID_OK = 1000, ID_CANCEL = 1001, ID_FOOTER = 1000 };
  // The largest 32-bit int stands for "not answered yet", so it can't be used as a real result.
  static constexpr int32_t kNoResult = 2147483647;

  Dialog(std::shared_ptr<Image> component_image, std::shared_ptr<Image> button_component_image, int id,
         bool is_modal, const std::wstring& header, const std::wstring& lines, const std::wstring& footer,
         int button_mode);
  ~Dialog() override;

  void Draw(Graphics* g) override;
  void Resize(int x, int y, int width, int height) override;
  using Widget::Resize;
  void SetColor(int index, const Color& color) override;
  using Widget::GetColor;
  void OnAddedToManager(WidgetManager* manager) override;
  void OnRemovedFromManager(WidgetManager* manager) override;
  void OnOrderChanged() override;
  void MouseDown(int x, int y, int button, int count) override;
  void MouseUp(int x, int y, int button, int count) override;
  using Widget::MouseDown;
  using Widget::MouseUp;
  void MouseDrag(int x, int y) override;
  // Overriding this form hides the one-argument overload, and the using declaration below brings
  // that back into view.
  void OnButtonPress(int id, int count) override;
  using ButtonListener::OnButtonPress;
  void OnButtonDepress(int id) override;

  virtual void SetButtonFont(const std::shared_ptr<Font>& font);
  virtual void SetHeaderFont(const std::shared_ptr<Font>& font);
  virtual void SetLinesFont(const std::shared_ptr<Font>& font);
  virtual int GetPreferredHeight(int width);
  virtual bool IsModal();
  virtual int WaitForResult(bool kill_when_done);
  // Sets the answer a wait returns, also after the dialog is gone.
  void SetResult(int32_t result);

  void EnsureFonts();
  // The listener set on the dialog, else the application's.
  DialogListener* GetListener();

  DialogListener* mDialogListener = nullptr;  // null: the application's
  std::shared_ptr<Image> mComponentImage;
  // Both button pointers start null, so check them before use.
  DialogButton* mYesButton = nullptr;
  DialogButton* mNoButton = nullptr;
  std::wstring mDialogHeader, mDialogFooter, mDialogLines;
  int32_t mButtonMode;
  std::shared_ptr<Font> mHeaderFont, mLinesFont;
  int32_t mTextAlign = 0;
  int32_t mLineSpacingOffset = 0;
  int32_t mButtonHeight = 24;
  int32_t mBackgroundInsetLeft = 0, mBackgroundInsetTop = 0, mBackgroundInsetRight = 0, mBackgroundInsetBottom = 0;
  int32_t mContentInsetLeft = 24, mContentInsetTop = 24, mContentInsetRight = 24, mContentInsetBottom = 24;
  int32_t mSpaceAfterHeader = 10;
  bool mDragging = false;
  int32_t mDragMouseX = 0, mDragMouseY = 0;
  int32_t mId;
  bool mIsModal;
  int32_t mResult = kNoResult;
  int32_t mButtonHorzSpacing = 8;
  int32_t mButtonSidePadding = 0;

 private:
  // Outlives the dialog, so a wait whose nested steps deleted it still ends
  // with its answer instead of reading freed memory.
  struct WaitState {
    bool mAlive = true;
    int32_t mResult = kNoResult;
  };
  // A wait must hold its own copy of this pointer, because the member itself is destroyed with the
  // dialog.
  std::shared_ptr<WaitState> mWaitState = std::make_shared<WaitState>();
};

}  // namespace Pax
