/*
 * Answers a submitted chain with a floating praise text and a sound. The number of cells picks the
 * text, its colour and the sound name; make_praise_image renders the text, and its empty result
 * stops both text and sound. The image is then handed to the floating-strings controller with a
 * start point taken from the middle cell's view.
 */
#include "game/effects/StringForSubmitImageStarter.h"

#include <iterator>
#include <stdexcept>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/effects/FloatStringForSubmitController.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const praise_path = "root/submit_string/";

}  // namespace

StringForSubmitImageStarter::StringForSubmitImageStarter(const FontPtr* font,
                                                         FloatStringForSubmitController* strings)
    : font_(font), strings_(strings) {}

// The tests run in order, so 4 is caught before the wider ranges. Counts below 4 reach the second
// test: 3 gives "more_good".
std::string StringForSubmitImageStarter::praise_name(int count) {
  if (count == 4) return "good";
  if (count <= 6) return "more_good";
  if (count <= 8) return "perfect";
  if (count <= 10) return "excellent";
  return "";
}

boost::shared_ptr<Pax::MemoryImage> StringForSubmitImageStarter::make_praise_image(int count) const {
  boost::shared_ptr<Pax::MemoryImage> image;
  fw::Skin* skin = fw::skin();
  // The font is held through a pointer to the owner's shared pointer and read on each call, so a
  // font set or replaced later is picked up. Both levels may be null.
  if (!skin || !font_ || !*font_) return image;
  const std::string number = std::to_string(count);
  const std::string key = praise_path + ("@l" + number);
  if (!skin->text_exist(key)) return image;
  const std::wstring text = skin->text(key);
  const Pax::Color colour = skin->color(praise_path + ("l" + number));
  Pax::Font& font = **font_;
  image.reset(new Pax::MemoryImage);
  image->Create(font.StringWidth(text), font.GetHeight());
  image->Clear();
  Pax::Graphics g(image.get());
  // The baseline lies one ascent below the top, which fits the text into an image of the font's
  // height.
  font.DrawString(&g, 0, font.GetAscent(), text, colour, Pax::Rect());
  return image;
}

void StringForSubmitImageStarter::on_chain_submitted(BoardManager& manager,
                                                     const std::set<CellIndex>& cells) {
  // An empty set has no middle cell, whatever the texts say.
  if (cells.empty()) return;
  const int count = static_cast<int>(cells.size());
  const boost::shared_ptr<Pax::MemoryImage> image = make_praise_image(count);
  if (!image) return;

  auto middle = cells.begin();
  // A set has no random access, so the iterator is stepped: 5 cells give 5 / 2 = 2, the third
  // cell.
  std::advance(middle, count / 2);
  const boost::shared_ptr<CellView>& view = manager.views().view(*middle);
  if (view && strings_) {
    math::Point2<int> start(view->position_x(), view->position_y());
    // The view's position is relative to the board control, so the control's own position is
    // added.
    if (const fw::Control* control = manager.control()) {
      start.x += control->position().x;
      start.y += control->position().y;
    }
    if (const CellView::ImagePtr picture = view->image()) {
      start.x += picture->GetWidth() / 2;
      start.y += picture->GetHeight() / 2;
    }
    strings_->add_string(image, start);
  }
  // Outside the test above: the sound plays even when there is no view or no controller to float
  // the text.
  play_game_sound("/board/" + praise_name(count));
}

StringForSubmitImageStarter::FontPtr praise_font() {
  fw::Skin* skin = &fw::required_skin("The praise");
  return skin->font("root/for_submit_strings/font");
}

}  // namespace lumbrel
}  // namespace corva
