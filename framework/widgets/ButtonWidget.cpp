/*
 * Draws push buttons and dialogs, and turns mouse events into listener calls and a dialog result.
 * A ButtonWidget reports to its ButtonListener; a Dialog is the listener of its own buttons,
 * stores the id of the released one and passes it on to a DialogListener. WaitForResult runs
 * application steps until a result is there. A listener may delete the widget that calls it, so
 * the alive flag and the dialog's shared WaitState can outlive their owner and are checked
 * afterwards. Default fonts come from a maker function and are requested at the first need.
 */
#include "framework/widgets/ButtonWidget.h"

#include <algorithm>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace Pax {

namespace {
// While this is null, MakeWidgetFont returns no font; the dialog code tests for that before it
// draws text.
WidgetFontMaker gFontMaker = nullptr;
}

void SetWidgetFontMaker(WidgetFontMaker maker) { gFontMaker = maker; }

std::shared_ptr<Font> MakeWidgetFont(const std::wstring& face, int points, int charset) {
  return gFontMaker ? gFontMaker(face, points, charset) : nullptr;
}

// ---------------------------------------------------------------------------
// Button.

ButtonWidget::ButtonWidget(int id, ButtonListener* listener) : mId(id), mButtonListener(listener) {
  mHasAlpha = true;
  // By index: 0 label, 1 label under the mouse, 2 dark edge, 3 light edge, 4 inner shade, 5 face.
  static const int kColors[][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColors(kColors, 6);
}

// A state has its own picture either as a separate image or as a cell of mButtonImage; a cell of
// width 0 counts as none.
bool ButtonWidget::HasStateImage(const std::shared_ptr<Image>& image, const Rect& rect) {
  return image != nullptr || rect.mWidth != 0;
}

// Moving off a held button makes this false and coming back makes it true again, so the pressed
// look follows the mouse.
bool ButtonWidget::IsButtonDown() { return mIsDown && mIsOver && !mDisabled; }

void ButtonWidget::SetFont(const std::shared_ptr<Font>& font) {
  mFont = font;
  MarkDirty();
}

bool ButtonWidget::NeedsHoverRedraw() {
  // A held button needs the redraw even without hover art, because its pressed look depends on
  // mIsOver.
  return mIsDown || HasStateImage(mOverImage, mOverRect) || !(GetColor(1) == GetColor(0));
}

void ButtonWidget::MouseEnter() {
  // Without a fade-in, the rest of an earlier fade-out is dropped, and Draw shows the over picture
  // in full because of mIsOver.
  if (mOverAlphaFadeInSpeed == 0 && mOverAlpha > 0) mOverAlpha = 0;
  if (NeedsHoverRedraw()) MarkDirty();
  if (mButtonListener) mButtonListener->OnButtonMouseEnter(mId);
}

void ButtonWidget::MouseLeave() {
  // Without a fade-out the over picture goes at once. With one, a button shown in full through
  // mIsOver may still have alpha 0; it starts from 1 so that Update has something to count down.
  if (mOverAlphaSpeed == 0 && mOverAlpha > 0) mOverAlpha = 0;
  else if (mOverAlphaSpeed > 0 && mOverAlpha == 0) mOverAlpha = 1;
  if (NeedsHoverRedraw()) MarkDirty();
  if (mButtonListener) mButtonListener->OnButtonMouseLeave(mId);
}

void ButtonWidget::MouseMove(int x, int y) {
  if (mButtonListener) mButtonListener->OnButtonMouseMove(mId, x, y);
}

// A listener may delete the button (a dialog closed by its own button): it is not touched after.
void ButtonWidget::MouseDown(int, int, int, int count) {
  // Taken before the call: this copy of the shared pointer keeps the flag readable when the button
  // is gone.
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  if (mButtonListener) mButtonListener->OnButtonPress(mId, count);
  if (*alive) MarkDirty();
}

void ButtonWidget::MouseUp(int, int, int, int) {
  const std::shared_ptr<const bool> alive = GetAliveFlag();
  // Releasing outside the button, or while the manager has no focus, does not count as a click.
  if (mIsOver && mWidgetManager && mWidgetManager->mHasFocus && mButtonListener)
    mButtonListener->OnButtonDepress(mId);
  if (*alive) MarkDirty();
}

void ButtonWidget::Update() {
  Widget::Update();
  if (mIsDown && mIsOver && mButtonListener) {
    const std::shared_ptr<const bool> alive = GetAliveFlag();
    mButtonListener->OnButtonDownTick(mId);
    // The fade below uses members, so a button deleted by its listener has to stop here.
    if (!*alive) return;
  }
  // Fading out waits until the button is neither held nor under the mouse. A speed of 0.25 takes
  // alpha from 1 to 0 in four updates; the limits catch steps that would overshoot.
  if (!mIsDown && !mIsOver && mOverAlpha > 0) {
    mOverAlpha = mOverAlphaSpeed > 0 ? std::max(0.0, mOverAlpha - mOverAlphaSpeed) : 0.0;
    MarkDirty();
  } else if (mIsOver && mOverAlphaFadeInSpeed > 0 && mOverAlpha < 1) {
    mOverAlpha = std::min(1.0, mOverAlpha + mOverAlphaFadeInSpeed);
    MarkDirty();
  }
}

void ButtonWidget::SetDisabled(bool disabled) {
  Widget::SetDisabled(disabled);
  if (HasStateImage(mDisabledImage, mDisabledRect)) MarkDirty();
}

// A cell takes precedence: it is cut out of mButtonImage and the image argument is ignored, so
// several states can share one image.
void ButtonWidget::DrawButtonImage(Graphics* g, Image* image, const Rect& rect, int x, int y) {
  if (rect.mWidth != 0)
    g->DrawImage(mButtonImage.get(), x, y, rect);
  else
    g->DrawImage(image, x, y);
}

void ButtonWidget::Draw(Graphics* g) {
  if (mBtnNoDraw) return;
  if (!mFont && !mLabel.empty()) mFont = MakeWidgetFont(L"Arial Unicode MS", 10, 0);
  // mInverted swaps the two looks; it does not change what the listener is told.
  const bool pressed = IsButtonDown() != mInverted;
  int label_x = 0, label_y = 0;
  if (mFont) {
    const int w = mFont->StringWidth(mLabel);
    // 0 centres, 1 aligns right, other values align left. A 40 pixel label on a 100 pixel button
    // starts at 30, 60 or 0.
    label_x = mLabelJustify == 0 ? (mWidth - w) / 2 : mLabelJustify == 1 ? mWidth - w : 0;
    const int ascent = mFont->GetAscent();
    label_y = (ascent + mHeight - ascent / 6 - 1) / 2;
    g->SetFont(mFont);
  }
  const bool has_normal = HasStateImage(mButtonImage, mNormalRect);
  const bool has_over = HasStateImage(mOverImage, mOverRect);
  const bool has_down = HasStateImage(mDownImage, mDownRect);
  // Without a normal or down image the button is drawn from filled rectangles; an over image alone
  // does not change that.
  if (!mButtonImage && !mDownImage) {
    if (!mFrameNoDraw) {
      g->SetColor(GetColor(5));
      g->FillRect(0, 0, mWidth, mHeight);
    }
    if (!pressed) {
      if (!mFrameNoDraw) {
        // Raised look: light on the top and left, dark on the bottom and right, with a shade just
        // inside the dark edges. The light lines stop one pixel short and leave the corners to the
        // dark ones.
        g->SetColor(GetColor(3));
        g->FillRect(0, 0, mWidth - 1, 1);
        g->FillRect(0, 0, 1, mHeight - 1);
        g->SetColor(GetColor(2));
        g->FillRect(0, mHeight - 1, mWidth, 1);
        g->FillRect(mWidth - 1, 0, 1, mHeight);
        g->SetColor(GetColor(4));
        g->FillRect(1, mHeight - 2, mWidth - 2, 1);
        g->FillRect(mWidth - 2, 1, 1, mHeight - 2);
      }
    } else {
      if (!mFrameNoDraw) {
        // Sunken look: the light and dark edges trade places and the shade moves to the top and
        // left.
        g->SetColor(GetColor(2));
        g->FillRect(0, 0, mWidth - 1, 1);
        g->FillRect(0, 0, 1, mHeight - 1);
        g->SetColor(GetColor(3));
        g->FillRect(0, mHeight - 1, mWidth, 1);
        g->FillRect(mWidth - 1, 0, 1, mHeight);
        g->SetColor(GetColor(4));
        g->FillRect(1, 1, mWidth - 3, 1);
        g->FillRect(1, 1, 1, mHeight - 3);
      }
      // The label moves one pixel down and right with the press.
      ++label_x;
      ++label_y;
    }
    g->SetColor(mIsOver ? GetColor(1) : GetColor(0));
  } else if (!pressed) {
    // The order sets the priority: the disabled picture hides hover and fade, and a running fade
    // comes before the plain over picture.
    if (mDisabled && HasStateImage(mDisabledImage, mDisabledRect)) {
      DrawButtonImage(g, mDisabledImage.get(), mDisabledRect, 0, 0);
    } else if (mOverAlpha > 0 && has_over) {
      // The normal picture lies underneath while the over picture is partly transparent; at alpha
      // 1 it would be covered and is left out.
      if (has_normal && mOverAlpha < 1) DrawButtonImage(g, mButtonImage.get(), mNormalRect, 0, 0);
      g->SetTintImages(true);
      g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
      DrawButtonImage(g, mOverImage.get(), mOverRect, 0, 0);
      // Later draws use the same Graphics, so tinting must not stay on.
      g->SetTintImages(false);
    } else if ((mIsOver || mIsDown) && has_over) {
      DrawButtonImage(g, mOverImage.get(), mOverRect, 0, 0);
    } else if (has_normal) {
      DrawButtonImage(g, mButtonImage.get(), mNormalRect, 0, 0);
    }
    g->SetColor(mIsOver ? GetColor(1) : GetColor(0));
  } else {
    // Without a down picture the press is shown by moving the over picture, or else the normal
    // one, by one pixel each way.
    if (has_down)
      DrawButtonImage(g, mDownImage.get(), mDownRect, 0, 0);
    else if (has_over)
      DrawButtonImage(g, mOverImage.get(), mOverRect, 1, 1);
    else
      DrawButtonImage(g, mButtonImage.get(), mNormalRect, 1, 1);
    g->SetColor(GetColor(1));
    ++label_x;
    ++label_y;
  }
  g->DrawString(mLabel, label_x, label_y);
}

// ---------------------------------------------------------------------------
// Dialog button.

DialogButton::DialogButton(std::shared_ptr<Image> component_image, int id, ButtonListener* listener)
    : ButtonWidget(id, listener), mComponentImage(std::move(component_image)) {
  mDoFinger = true;
  // Same index order as in ButtonWidget, but with white labels. A Dialog then replaces entries 0
  // and 1 through its own SetColor.
  static const int kColors[][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                   {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColors(kColors, 6);
}

void DialogButton::Draw(Graphics* g) {
  if (mBtnNoDraw) return;
  if (!mComponentImage) {
    ButtonWidget::Draw(g);
    return;
  }
  if (!mFont) mFont = MakeWidgetFont(L"Arial Unicode MS", 12, 1);
  const bool pressed = IsButtonDown();
  Image* image = mComponentImage.get();
  const Rect dest(0, 0, mWidth, mHeight);
  // Moves picture and label together. The opposite translation at the end must be reached, or
  // whatever is drawn next would be shifted.
  if (pressed) g->Translate(mTranslateX, mTranslateY);
  // Without a normal cell the whole image is stretched over the button in every state.
  if (mNormalRect.mWidth == 0) {
    g->DrawImageNinePatch(dest, image);
  } else if (mDisabled && mDisabledRect.mWidth >= 1 && mDisabledRect.mHeight >= 1) {
    g->DrawImageNinePatch(mDisabledRect, dest, image);
  } else if (pressed) {
    g->DrawImageNinePatch(mDownRect, dest, image);
  } else if (!(mOverAlpha > 0)) {
    g->DrawImageNinePatch(mIsOver ? mOverRect : mNormalRect, dest, image);
  } else {
    // Same fade as in ButtonWidget: the normal cell stays below until the over cell is opaque.
    // Alpha 0.5 becomes 127.
    if (mOverAlpha < 1) g->DrawImageNinePatch(mNormalRect, dest, image);
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
    g->DrawImageNinePatch(mOverRect, dest, image);
    g->SetTintImages(false);
  }
  if (mFont) {
    g->SetFont(mFont);
    g->SetColor(mIsOver ? GetColor(1) : GetColor(0));
    const int ascent = mFont->GetAscent();
    const int x = mTextOffsetX + (mWidth - mFont->StringWidth(mLabel)) / 2;
    const int y = mTextOffsetY + (ascent + (mHeight - ascent / 6) - mFont->GetAscentPadding() - 1) / 2;
    g->DrawString(mLabel, x, y);
  }
  if (pressed) g->Translate(-mTranslateX, -mTranslateY);
}

// ---------------------------------------------------------------------------
// Dialog.

Dialog::Dialog(std::shared_ptr<Image> component_image, std::shared_ptr<Image> button_component_image, int id,
               bool is_modal, const std::wstring& header, const std::wstring& lines, const std::wstring& footer,
               int button_mode)
    : mComponentImage(std::move(component_image)),
      mDialogHeader(header),
      mDialogFooter(footer),
      mDialogLines(lines),
      mButtonMode(button_mode),
      mId(id),
      mIsModal(is_modal) {
  mHasTransparencies = true;
  mHasAlpha = true;
  mPriority = 1;
  // Without a button image the height keeps its default.
  if (button_component_image) mButtonHeight = button_component_image->mHeight;
  if (button_mode == BUTTONS_YES_NO || button_mode == BUTTONS_OK_CANCEL) {
    // Both two-button modes use the same ids, so OK is reported as ID_YES and CANCEL as ID_NO.
    mYesButton = new DialogButton(button_component_image, ID_YES, this);
    mNoButton = new DialogButton(button_component_image, ID_NO, this);
    mYesButton->mLabel = button_mode == BUTTONS_YES_NO ? L"YES" : L"OK";
    mNoButton->mLabel = button_mode == BUTTONS_YES_NO ? L"NO" : L"CANCEL";
  } else if (button_mode == BUTTONS_FOOTER) {
    // The footer text becomes the label of a single button; Draw and GetPreferredHeight leave the
    // separate footer line out in this mode.
    mYesButton = new DialogButton(button_component_image, ID_FOOTER, this);
    mYesButton->mLabel = footer;
  }
  // The colour defaults are this dialog's own: without a button image its
  // labels are black, and later dialogs keep the white defaults.
  int colors[][3] = {{255, 255, 255}, {255, 255, 0},   {255, 255, 255}, {255, 255, 255},
                     {255, 255, 255}, {80, 80, 80},   {255, 255, 255}};
  if (!button_component_image) {
    for (int i = 3; i <= 4; ++i) colors[i][0] = colors[i][1] = colors[i][2] = 0;
  }
  // Runs after the buttons are made, because SetColor hands entries 3 and 4 on to them. The others
  // are 0 header, 1 body, 2 footer, 5 face and 6 border.
  for (int i = 0; i < 7; ++i) SetColor(i, Color(colors[i][0], colors[i][1], colors[i][2]));
}

Dialog::~Dialog() {
  // Tells a WaitForResult still running further up the stack, which holds its own share of the
  // state, that the members are gone.
  mWaitState->mAlive = false;
  delete mYesButton;
  delete mNoButton;
}

void Dialog::SetColor(int index, const Color& color) {
  Widget::SetColor(index, color);
  if (index == 3 || index == 4) {
    for (DialogButton* b : {mYesButton, mNoButton})
      if (b) b->SetColor(index - 3, color);
  }
}

void Dialog::SetButtonFont(const std::shared_ptr<Font>& font) {
  if (mYesButton) mYesButton->SetFont(font);
  if (mNoButton) mNoButton->SetFont(font);
}

void Dialog::SetHeaderFont(const std::shared_ptr<Font>& font) { mHeaderFont = font; }
void Dialog::SetLinesFont(const std::shared_ptr<Font>& font) { mLinesFont = font; }

// Called before measuring and before drawing, so both use the same fonts. A font that could not be
// made is asked for again next time.
void Dialog::EnsureFonts() {
  if (!mHeaderFont) mHeaderFont = MakeWidgetFont(L"Arial Unicode MS", 14, 0);
  if (!mLinesFont) mLinesFont = MakeWidgetFont(L"Arial Unicode MS", 12, 0);
}

bool Dialog::IsModal() { return mIsModal; }

int Dialog::GetPreferredHeight(int width) {
  EnsureFonts();
  int height = mContentInsetBottom + mContentInsetTop + mBackgroundInsetBottom + mBackgroundInsetTop;
  // Set once a section has been added, so that gaps go between sections and not before the first
  // one.
  bool counted = false;
  if (!mDialogHeader.empty() && mHeaderFont) {
    height += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
    counted = true;
  }
  if (!mDialogLines.empty() && mLinesFont) {
    if (counted) height += mSpaceAfterHeader;
    // Used for measuring only; nothing is drawn with it.
    Graphics g;
    g.SetFont(mLinesFont);
    // The width must match the text rectangle in Draw, or lines would wrap differently from what
    // was measured. The 4 is the 2 pixel margin on both sides.
    height += g.MeasureWrappedTextHeight(
        width - mContentInsetRight - mContentInsetLeft - mBackgroundInsetRight - mBackgroundInsetLeft - 4,
        mDialogLines, mLinesFont->GetLineSpacing() + mLineSpacingOffset, nullptr);
    counted = true;
  }
  if (!mDialogFooter.empty() && mButtonMode != BUTTONS_FOOTER && mHeaderFont) {
    if (counted) height += 8;
    height += mHeaderFont->GetLineSpacing();
    counted = true;
  }
  if (mYesButton) {
    if (counted) height += 8;
    height += mButtonHeight + 8;
  }
  return height;
}

void Dialog::Draw(Graphics* g) {
  EnsureFonts();
  if (mComponentImage) {
    g->DrawImageNinePatch(Rect(mBackgroundInsetLeft, mBackgroundInsetTop,
                               mWidth - mBackgroundInsetLeft - mBackgroundInsetRight,
                               mHeight - mBackgroundInsetTop - mBackgroundInsetBottom),
                          mComponentImage.get());
  } else {
    g->SetColor(GetColor(6));
    g->DrawRect(12, 12, mWidth - 25, mHeight - 25);
    g->SetColor(GetColor(5));
    g->FillRect(13, 13, mWidth - 26, mHeight - 26);
    g->SetColor(Color(0, 0, 0, 128));
    // Two half-transparent black strips form a shadow. On a 200 by 100 dialog the right one covers
    // y 24 to 87 and the bottom one starts at 88, so the corner is not darkened twice.
    g->FillRect(mWidth - 12, 24, 12, mHeight - 36);
    g->FillRect(24, mHeight - 12, mWidth - 24, 12);
  }
  // y runs down the dialog. The header moves it by font height minus ascent padding plus
  // mSpaceAfterHeader, the same sum that GetPreferredHeight allows for.
  int y = mContentInsetTop + mBackgroundInsetTop;
  if (!mDialogHeader.empty() && mHeaderFont) {
    y += mHeaderFont->GetAscent() - mHeaderFont->GetAscentPadding();
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(0));
    DrawCenteredText(g, y, mDialogHeader);
    y += mHeaderFont->GetHeight() - mHeaderFont->GetAscent() + mSpaceAfterHeader;
  }
  int body_height = 0;
  if (mLinesFont) {
    g->SetFont(mLinesFont);
    g->SetColor(GetColor(1));
    body_height = DrawWrappedText(
        g,
        Rect(mBackgroundInsetLeft + mContentInsetLeft + 2, y,
             mWidth - mContentInsetRight - mBackgroundInsetLeft - mContentInsetLeft - mBackgroundInsetRight - 4, 0),
        mDialogLines, mLinesFont->GetLineSpacing() + mLineSpacingOffset, mTextAlign);
  }
  if (!mDialogFooter.empty() && mButtonMode != BUTTONS_FOOTER && mHeaderFont) {
    g->SetFont(mHeaderFont);
    g->SetColor(GetColor(2));
    DrawCenteredText(g, y + body_height + 8 + mHeaderFont->GetLineSpacing(), mDialogFooter);
  }
}

void Dialog::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // The button row is measured up from the bottom edge, so extra height goes to the text area.
  const int row_y = y + height - mContentInsetBottom - mBackgroundInsetBottom - mButtonHeight;
  if (mYesButton && mNoButton) {
    // Two equal buttons share what insets, side padding and the gap leave. With width 300, 40 of
    // insets, no side padding and a gap of 10, both get 125.
    const int w = (width - 2 * mButtonSidePadding - mContentInsetRight - mBackgroundInsetRight -
                   mBackgroundInsetLeft - mContentInsetLeft - mButtonHorzSpacing) /
                  2;
    // Includes the dialog's own x, because the buttons are separate widgets of the manager and not
    // placed relative to the dialog.
    const int yes_x = x + mBackgroundInsetLeft + mContentInsetLeft + mButtonSidePadding;
    mYesButton->Resize(yes_x, row_y, w, mButtonHeight);
    mNoButton->Resize(yes_x + mButtonHorzSpacing + w, row_y, w, mButtonHeight);
  } else if (mYesButton) {
    mYesButton->Resize(x + mBackgroundInsetLeft + mContentInsetLeft, row_y,
                       width - mContentInsetRight - mBackgroundInsetRight - mBackgroundInsetLeft - mContentInsetLeft,
                       mButtonHeight);
  }
}

void Dialog::OnAddedToManager(WidgetManager* manager) {
  Widget::OnAddedToManager(manager);
  // The dialog owns its buttons, but the manager has to know them to treat them as widgets;
  // OnRemovedFromManager takes them out again.
  if (mYesButton) manager->AddWidget(mYesButton);
  if (mNoButton) manager->AddWidget(mNoButton);
}

void Dialog::OnRemovedFromManager(WidgetManager* manager) {
  Widget::OnRemovedFromManager(manager);
  if (mYesButton) manager->RemoveWidget(mYesButton);
  if (mNoButton) manager->RemoveWidget(mNoButton);
}

void Dialog::OnOrderChanged() {
  if (!mWidgetManager) return;
  // Restacking the dialog alone could leave it covering its own buttons.
  if (mYesButton) mWidgetManager->PutInFront(mYesButton, this);
  if (mNoButton) mWidgetManager->PutInFront(mNoButton, this);
}

void Dialog::MouseDown(int x, int y, int, int count) {
  if (count != 1) return;
  if (mWidgetManager && mWidgetManager->mApp) mWidgetManager->mApp->SetCursorKind(2);
  mDragging = true;
  // Remembers where inside the dialog it was grabbed; MouseDrag keeps that point under the mouse.
  mDragMouseX = x;
  mDragMouseY = y;
}

void Dialog::MouseDrag(int x, int y) {
  if (!mDragging || !mWidgetManager) return;
  // The dialog may hang over the edges by 8 pixels: 300 wide in an 800 wide manager, its x runs
  // from -8 to 508.
  const int max_x = mWidgetManager->mWidth - mWidth + 8, max_y = mWidgetManager->mHeight - mHeight + 8;
  int new_x = mX + x - mDragMouseX, new_y = mY + y - mDragMouseY;
  new_x = std::max(-8, std::min(new_x, max_x));
  new_y = std::max(-8, std::min(new_y, max_y));
  // Unchanged while the dialog moves freely. At a limit the grab point follows the mouse: with mX
  // 500, grab 50 and x 70, the wanted 520 becomes 508 and the grab point 62. It is also kept at
  // least 8 pixels inside the dialog.
  mDragMouseX = std::max(8, std::min(x + mX - new_x, mWidth - 9));
  mDragMouseY = std::max(8, std::min(y + mY - new_y, mHeight - 9));
  // Comes last, since the lines above still need the old mX and mY.
  Move(new_x, new_y);
}

void Dialog::MouseUp(int, int, int, int) {
  if (!mDragging) return;
  if (mWidgetManager && mWidgetManager->mApp) mWidgetManager->mApp->SetCursorKind(0);
  mDragging = false;
}

DialogListener* Dialog::GetListener() {
  // The dialog's own listener goes before the application's; without either, the result is still
  // recorded.
  if (mDialogListener) return mDialogListener;
  return mWidgetManager && mWidgetManager->mApp ? mWidgetManager->mApp->GetDialogListener() : nullptr;
}

void Dialog::OnButtonPress(int id, int) {
  if (id != ID_YES && id != ID_NO) return;
  if (DialogListener* l = GetListener()) l->OnDialogButtonPress(mId, id);
}

void Dialog::OnButtonDepress(int id) {
  if (id != ID_YES && id != ID_NO) return;
  // Both copies are stored before the listener runs, because it may delete the dialog; nothing of
  // the dialog is used after that call.
  mResult = id;
  mWaitState->mResult = id;
  if (DialogListener* l = GetListener()) l->OnDialogButtonDepress(mId, id);
}

// Ends a running WaitForResult unless the value is kNoResult, and keeps both copies equal.
void Dialog::SetResult(int32_t result) {
  mResult = result;
  mWaitState->mResult = result;
}

int Dialog::WaitForResult(bool kill_when_done) {
  // Host, state and id are copied to locals because the dialog may be deleted during the loop.
  WidgetHost* host = mWidgetManager ? mWidgetManager->mApp : nullptr;
  const std::shared_ptr<WaitState> state = mWaitState;
  const int id = mId;
  // The order matters: mAlive is tested before the two members, which must not be read once the
  // dialog is gone. Without a host the loop does not run and the current result is returned.
  while (host && state->mAlive && mWidgetManager && mResult == kNoResult) {
    bool updated = false;
    // When the host reports false, waiting stops, and the result may still be kNoResult.
    if (!host->UpdateAppStep(&updated)) break;
  }
  // The nested steps may have deleted the dialog: only the shared state is read then.
  if (kill_when_done && host) host->RemoveDialog(id);
  // RemoveDialog may have deleted the dialog just above, so mAlive is tested once more.
  return state->mAlive ? mResult : state->mResult;
}

}  // namespace Pax
