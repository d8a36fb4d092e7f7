/*
 * Builds a fixed layout of widgets once, in the constructor, and can then lend it to a widget
 * manager and take it back. The Screen owns the widgets and the manager gets plain pointers, so
 * RemoveFrom belongs before the Screen's end if the manager lives on. AddTo works from the
 * backdrop up to the dialog, which puts the dialog on top among equal z orders, and RemoveFrom
 * goes the other way.
 */
#include "WidgetScreen.h"

#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"

namespace widget_screen {

void Backdrop::Draw(Pax::Graphics* g) {
  for (int band = 0; band < 20; ++band) {
    // The parts stay within 0 to 255: red runs from 40 to 230, green from 200 down to 67, and blue
    // cannot pass 90 + 159 = 249. Twenty bands of 40 pixels fill the width of 800.
    g->SetColor(Pax::Color(40 + band * 10, 200 - band * 7, 90 + (band * 37) % 160));
    g->FillRect(band * 40, 0, 40, kHeight);
  }
  for (int row = 0; row < 6; ++row) {
    g->SetColor(Pax::Color(255, 255, 255, 60 + row * 30));
    g->FillRect(0, row * 100 + 40, kWidth, 20);
  }
}

// Members are set up in the order the class declares them, so the font is ready when the list
// takes it, and the list when the bar takes its address.
Screen::Screen(Pax::AppHost* host, const std::string& data_dir)
    : font(std::make_shared<Pax::ImageFont>(host, data_dir + "/fonts/test-font.txt")),
      play(1, this),
      quit(2, this),
      edit(3, this),
      list(4, font, this),
      bar(5, &list) {
  backdrop.Resize(0, 0, kWidth, kHeight);
  play.mLabel = L"Play";
  quit.mLabel = L"Quit";
  play.Resize(40, 40, 140, 32);
  quit.Resize(40, 90, 140, 32);
  for (Pax::ButtonWidget* b : {&play, &quit}) b->SetFont(font);
  edit.SetFont(font);
  edit.Resize(40, 250, 220, 24);
  edit.SetText(L"Player");
  list.mScrollbar = &bar;
  bar.ResizeScrollbar(260, 300, 20, 200);
  list.Resize(40, 300, 220, 200);
  const wchar_t* names[] = {L"Amber", L"Basil", L"Cedar", L"Dune",  L"Ember", L"Fern", L"Grove",
                            L"Heath", L"Iris",  L"Juniper", L"Kelp", L"Larch", L"Moss", L"Nettle",
                            L"Olive", L"Pine",  L"Quill", L"Reed",  L"Sage", L"Thyme"};
  for (const wchar_t* n : names) list.AddLine(n, false);
  dialog.reset(new Pax::Dialog(nullptr, nullptr, 7, true, L"Options", L"Sound and music are on. Keep these?", L"",
                               Pax::Dialog::BUTTONS_OK_CANCEL));
  dialog->SetHeaderFont(font);
  dialog->SetLinesFont(font);
  dialog->SetButtonFont(font);
  if (dialog->mYesButton) dialog->mYesButton->mLabel = L"OK";
  if (dialog->mNoButton) dialog->mNoButton->mLabel = L"Cancel";
  // The height is asked for after the fonts and labels are set, and for the same width of 380 that
  // the dialog gets.
  dialog->Resize(360, 120, 380, dialog->GetPreferredHeight(380));
}

Screen::~Screen() = default;

bool Screen::FontLoaded() const { return static_cast<Pax::ImageFont*>(font.get())->IsInitialized(); }

void Screen::AddTo(Pax::WidgetManager* wm, bool fade) {
  wm->AddWidget(&backdrop);
  wm->AddWidget(&play);
  wm->AddWidget(&quit);
  wm->AddWidget(&edit);
  wm->AddWidget(&list);
  wm->AddWidget(&bar);
  wm->AddWidget(dialog.get());
  if (fade) {
    fader = std::make_shared<Pax::BlackWidgetsFaderEffect>();
    wm->SetFaderEffect(dialog.get(), fader);
  } else {
    wm->SetFaderEffect(nullptr, nullptr);
  }
}

void Screen::RemoveFrom(Pax::WidgetManager* wm) {
  // The fader is dropped first, while the dialog it refers to is still in the tree.
  wm->SetFaderEffect(nullptr, nullptr);
  for (Pax::Widget* w : std::initializer_list<Pax::Widget*>{dialog.get(), &bar, &list, &edit, &quit, &play, &backdrop})
    if (wm->HasWidget(w)) wm->RemoveWidget(w);
}

}  // namespace widget_screen
