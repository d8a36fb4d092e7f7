/*
 * Holds what the player bonuses share: the name, its stored form and the steps of a use. A use
 * checks the picked cells first, then plays the sound and hands over to the derived kind's apply.
 * Loading replaces the name only after it has been read in full and recognised.
 */
#include "game/levels/Bonus.h"

#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

bool is_bonus_name(const std::string& name) {
  return name == "cut" || name == "whirl" || name == "heal_all" || name == "heal_all_ill";
}

Bonus::Bonus(const std::string& name) : name_(name) {}
Bonus::~Bonus() = default;

void Bonus::save(io::OStream& stream) const {
  stream.write_4(static_cast<int32_t>(0));
  io::write_string(stream, name_);
}

void Bonus::load(io::IStream& stream) {
  int32_t version = 0;
  std::string name;
  if (!stream.read_4(version) || !io::read_string(stream, name)) return;
  // The name becomes a sound and a skin path: only a bonus's own is taken.
  if (!is_bonus_name(name)) {
    io::io_error_channel().line() << "Bonus record refused: unknown bonus \"" << name << "\"."
                                  << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  name_ = name;
}

bool Bonus::is_instant() const { return false; }

boost::shared_ptr<Bonus> Bonus::clone() const { return boost::shared_ptr<Bonus>(); }

// The check covers the whole list before anything is played, so one busy cell among five refuses
// all five. An empty list passes, which is how an instant bonus gets through.
bool Bonus::use(BoardManager& manager, const std::vector<CellIndex>& cells) {
  for (const CellIndex& at : cells) {
    const boost::shared_ptr<CellView>& view = manager.views().view(at);
    if (view->is_busy() || view->cell().flags() == place_none) return false;
  }
  play_game_sound("/bonuses/" + name_);
  apply(manager, cells);
  return true;
}

}  // namespace lumbrel
}  // namespace corva
