/*
 * Shows a figure held by six bonds, which come off as cells are removed from certain board places.
 * Two animations take turns: on_cell_removed() swaps the standing one for the flight, and update()
 * brings it back when the flight ends. A map leads from board places to bond numbers, and a list
 * holds the bond pictures, where an empty pointer means the bond is gone. Removal, drawing, saving
 * and loading all work on these two.
 */
#include "game/controls/FairyControl.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"

namespace corva {
namespace lumbrel {

namespace {

// The six bonds and the places that hold them, as the fairy's board has them.
const struct {
  int32_t x, y, bond;
} bound_place_table[FairyControl::bond_count] = {
    {2, 3, 0}, {5, 3, 1}, {5, 5, 2}, {4, 7, 3}, {3, 7, 4}, {2, 5, 5},
};

}  // namespace

FairyControl::FairyControl(const std::string& skin_path, const std::string& fairy_type)
    : fw::Control(skin_path, fw::names::lang_property_manager_id) {
  fw::Skin* skin = fw::skin();
  // A stopped animation is not drawn: the flight replaces the stand.
  fw::init_animation_spot(stand_, skin_path + "/stand/" + fairy_type);
  fw::init_animation_spot(fly_, skin_path + "/fly/" + fairy_type);
  stand_.set_hide_when_finished(true);
  fly_.set_hide_when_finished(true);
  if (skin) {
    stand_.set_position(skin->position(skin_path + "/stand"));
    fly_.set_position(skin->position(skin_path + "/fly"));
  }
  stand_.play();
  for (int i = 0; i < bond_count; ++i) {
    // Pictures count from 1 and bonds from 0: the cell at (4, 7) holds bond 3, drawn with bind_4.
    const std::string path = skin_path + "/bind_" + std::to_string(i + 1);
    boost::shared_ptr<fw::ImageSpot> bond(new fw::ImageSpot);
    if (skin) {
      bond->set_image(skin->image(path));
      bond->set_dimensions(bond->image_dimensions());
      bond->set_position(skin->position(path));
    }
    // Without a skin an empty spot is still stored, since a bond counts as in place by its
    // pointer, not by its picture.
    bonds_.push_back(bond);
  }
  for (const auto& entry : bound_place_table)
    bound_places_[CellIndex(entry.x, entry.y)] = entry.bond;
  base_position_ = position();
}

FairyControl::~FairyControl() = default;

bool FairyControl::is_bond_in_place(int bond) const {
  return bond >= 0 && bond < static_cast<int>(bonds_.size()) && bonds_[static_cast<std::size_t>(bond)];
}

void FairyControl::update(float dt) {
  if (fly_.is_playing()) {
    fly_.calculate(dt);
    // The stand starts in the very step that ends the flight, so no draw finds both animations
    // hidden.
    if (!fly_.is_playing()) stand_.play();
  } else {
    stand_.calculate(dt);
  }
  mark_dirty();
}

void FairyControl::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  const Board& board = manager.board();
  if (!board.contains(at) || (board.cell(at).flags() & place_fairy) == 0) return;
  // Every removal on a bound place starts a flight unless one is playing,
  // also when the place's bond is already free.
  if (!fly_.is_playing()) {
    stand_.stop();
    fly_.play();
  }
  // A flagged cell that is not in the map starts the flight but frees no bond.
  const auto found = bound_places_.find(at);
  if (found == bound_places_.end()) return;
  // The slot is emptied, not erased, so the other bonds keep their numbers. Emptying it a second
  // time changes nothing.
  bonds_[static_cast<std::size_t>(found->second)].reset();
  mark_dirty();
}

void FairyControl::on_draw(Pax::Graphics* g) {
  stand_.draw(g);
  fly_.draw(g);
  for (const auto& bond : bonds_)
    if (bond) bond->draw(g);
}

// Writes a version, the places with their bond numbers, then one byte per bond that tells whether
// it is in place. load() reads in the same order, so the two must change together.
void FairyControl::save(io::OStream& stream) const {
  stream.write_4(static_cast<int32_t>(0));
  io::write_count(stream, bound_places_.size());
  for (const BoundPlaces::value_type& entry : bound_places_) {
    if (stream.failed()) return;
    entry.first.write(stream);
    stream.write_4(entry.second);
  }
  io::write_count(stream, bonds_.size());
  for (const auto& bond : bonds_) stream.write_1(static_cast<bool>(bond));
}

// Everything is read into locals first, so a failed or refused record leaves the fairy as it was.
void FairyControl::load(io::IStream& stream) {
  int32_t version = 0;
  stream.read_4(version);
  BoundPlaces places;
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    CellIndex at;
    int32_t bond = -1;
    at.read(stream);
    if (!stream.read_4(bond) || !stream.good()) return;
    // on_cell_removed() uses this number as an index into the bonds without a check, so only 0 to
    // 5 may enter the map.
    if (bond < 0 || bond >= bond_count) {
      io::io_error_channel().line() << "Saved fairy place " << at << " names bond " << bond
                                    << "; the fairy has " << bond_count << "." << std::endl;
      stream.setstate(io::Stream::fail);
      return;
    }
    places[at] = bond;
  }
  uint32_t bytes = 0;
  if (!io::read_count(stream, bytes)) return;
  if (bytes > static_cast<uint32_t>(bond_count)) {
    io::io_error_channel().line() << "Saved fairy has " << bytes << " bonds; it has "
                                  << bond_count << "." << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  std::vector<bool> in_place(bytes);
  for (uint32_t i = 0; i < bytes; ++i) {
    uint8_t byte = 0;
    if (!stream.read_1(byte)) return;
    in_place[i] = byte != 0;
  }
  if (!stream.good()) return;
  bound_places_.swap(places);
  // Loading only takes bonds away and never puts one back, so it expects a newly made fairy. Bytes
  // 1, 0, 1 free bond 1 and leave bonds 3 to 5, which the record does not mention, untouched.
  for (uint32_t i = 0; i < bytes; ++i)
    if (!in_place[i]) bonds_[i].reset();
  mark_dirty();
}

}  // namespace lumbrel
}  // namespace corva
