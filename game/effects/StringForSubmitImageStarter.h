#pragma once
// Praise for gathered chains: a line of text chosen by how many cells were
// gathered at once rises from the middle of them, with a matching sound.
// The texts and their colours come from "root/submit_string/": a count
// without a text gets no praise at all.

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

#include "game/board/GameEventsListener.h"

namespace Pax {
class Font;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class FloatStringForSubmitController;

class StringForSubmitImageStarter : public GameEventsListener {
 public:
  typedef boost::shared_ptr<Pax::Font> FontPtr;

  // Neither is owned: the board manager keeps the praise font and the
  // floating-strings controller for as long as it keeps this listener.
  StringForSubmitImageStarter(const FontPtr* font, FloatStringForSubmitController* strings);

  // Floats the praise for the count from the centre of the middle cell (the
  // one at position count / 2 in row-then-column order) and plays
  // "/board/" + the praise name. Nothing at all without a praise text.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override;

  // The text of "root/submit_string/@l<count>" in the colour of
  // "root/submit_string/l<count>", as wide as the text and as high as the
  // font, transparent but for the text; empty when there is no such text.
  boost::shared_ptr<Pax::MemoryImage> make_praise_image(int count) const;

  // "good" for 4, "more_good" up to 6, "perfect" for 7 and 8, "excellent"
  // for 9 and 10, and "" beyond.
  static std::string praise_name(int count);

 private:
  const FontPtr* font_;
  FloatStringForSubmitController* strings_;
};

// The praise font "root/for_submit_strings/font" of the skin.
StringForSubmitImageStarter::FontPtr praise_font();

}  // namespace lumbrel
}  // namespace corva
