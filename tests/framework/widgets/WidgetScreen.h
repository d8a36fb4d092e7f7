#pragma once
// A sample 800x600 screen of the framework's widgets, shared by the picture
// test and the smoke program: a patterned backdrop, two buttons, an edit box,
// a list with its scroll bar, and an OK/Cancel dialog over them that is the
// fade effect's widget. Every widget uses the test image font.

#include <memory>
#include <string>

#include "framework/graphics/Font.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"

namespace Pax {
class AppHost;
}

namespace widget_screen {

constexpr int kWidth = 800, kHeight = 600;

// Bands of colour, so the veil is checked over many different pixels.
struct Backdrop : Pax::Widget {
  void Draw(Pax::Graphics* g) override;
};

struct Screen : Pax::ButtonListener, Pax::EditListener, Pax::ListListener {
  // Loads the test image font from the tests' data folder.
  Screen(Pax::AppHost* host, const std::string& data_dir);
  ~Screen();
  // Adds every widget; with `fade` the dialog darkens the widgets below it.
  void AddTo(Pax::WidgetManager* wm, bool fade);
  void RemoveFrom(Pax::WidgetManager* wm);
  bool FontLoaded() const;

  std::shared_ptr<Pax::Font> font;
  Backdrop backdrop;
  Pax::ButtonWidget play, quit;
  Pax::EditWidget edit;
  Pax::ListWidget list;
  Pax::ScrollbarWidget bar;
  std::unique_ptr<Pax::Dialog> dialog;
  std::shared_ptr<Pax::BlackWidgetsFaderEffect> fader;

  // Points of the scripted input.
  static constexpr int kEditX = 120, kEditY = 262;
  static constexpr int kListX = 100, kListY = 372;
};

}  // namespace widget_screen
