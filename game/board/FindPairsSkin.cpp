/*
 * Supplies the cards' pictures and screen positions, and lets an editor drag those positions
 * about. The skin takes positions from a layout file or, failing that, from the defaults it is
 * given. Drag objects hold no position of their own: they read and write the skin's, which marks
 * it dirty, and its destructor then saves the layout. Drag objects join one shared manager when
 * made and leave it when destroyed; the manager turns press, move and release into selections and
 * offsets. The skin must outlive its drag objects for as long as these are used.
 */
#include "game/board/FindPairsSkin.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "corva/File.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Channels.h"
#include "corva/io/FStream.h"
#include "corva/io/Stream.h"
#include "framework/graphics/Image.h"
#include "game/board/FindPairs.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

namespace {

bool is_plain_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    // The ranges are spelled out so that the answer does not depend on the locale. Dots and
    // slashes fail, which rules out path parts such as "..".
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

int clamp_int(int64_t value) {
  // Sums and differences of two int32 values fit in 64 bits and are cut to the int range here:
  // INT_MAX + 5 becomes INT_MAX.
  return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

}  // namespace

std::string find_pairs_layout_file(const std::string& location, int index) {
  if (!is_plain_name(location)) return std::string();
  // The location "cave" with index 2 gives "data/find_pairs/boards/cave_2".
  return find_pairs_boards_folder + location + "_" + std::to_string(index);
}

FindPairsSkin::FindPairsSkin(const std::string& style, const LevelRecord& record, int index) {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The find-pairs cards need the skin");
  const std::string prefix = "root/find_pairs_skin/" + style;
  closed_image_ = skin->image(prefix + "/closed");
  // The closed picture sets the size of every card, for hit tests too; the opened pictures are not
  // measured.
  spot_size_ = math::Dimensions2<int>(closed_image_->GetWidth(), closed_image_->GetHeight());
  for (int32_t kind = 0; kind < 8; ++kind) {
    opened_images_[kind] = skin->image(prefix + "/opened/n" + std::to_string(kind));
    // Only the path is kept, because each turning card gets an animation object of its own, made
    // on request.
    rotate_paths_[kind] = prefix + "/rotate/n" + std::to_string(kind);
  }
  file_name_ = find_pairs_layout_file(record.location, index);
  if (!file_name_.empty() && file_exists(file_name_)) loaded_ = read_layout();
}

FindPairsSkin::~FindPairsSkin() {
  // Only the editor makes the skin dirty, and only with cheats on; the
  // check here keeps a level played without them from ever writing.
  if (!dirty_ || !fw::config_cheats_enable()) return;
  // An exception that leaves a destructor ends the program, so a failed write is logged and the
  // edits are lost.
  try {
    write_layout();
  } catch (const std::exception& e) {
    io::io_error_channel().line() << "Find-pairs layout not written: " << e.what() << std::endl;
  }
}

bool FindPairsSkin::read_layout() {
  io::IFStream in(file_name_.c_str());
  Positions read;
  // The entry count is a plain u32 (no count marker), bounded by the
  // entries the file can hold.
  uint32_t count = 0;
  // An entry is four int32 values, 16 bytes, so a count of 10 needs 160 bytes still to come. The
  // product is taken in 64 bits, where no 32-bit count can overflow it.
  bool ok = in.good() && in.read_4(count) && in.check_remaining(uint64_t(count) * 16);
  for (uint32_t i = 0; ok && i < count; ++i) {
    int32_t gx = 0, gy = 0, px = 0, py = 0;
    in.read_4(gx);
    in.read_4(gy);
    in.read_4(px);
    in.read_4(py);
    ok = in.good();
    // If a place occurs twice, the later entry wins. The entries go to a local map first, so a
    // damaged file changes no position.
    if (ok) read[std::make_pair(gx, gy)] = math::Point2<int>(px, py);
  }
  if (!ok) {
    io::io_error_channel().line() << "Find-pairs layout \"" << file_name_
                                  << "\" is damaged; the cards stand in the plain grid." << std::endl;
    return false;
  }
  positions_.swap(read);
  return true;
}

bool FindPairsSkin::write_layout() const {
  if (file_name_.empty()) {
    io::io_error_channel().line() << "Find-pairs layout not written: the location name is not a plain "
                                     "file name."
                                  << std::endl;
    return false;
  }
  create_directories(file_name_);
  io::OFStream out(file_name_.c_str());
  io::write_count(out, positions_.size());
  for (const Positions::value_type& entry : positions_) {
    out.write_4(entry.first.first);
    out.write_4(entry.first.second);
    out.write_4(static_cast<int32_t>(entry.second.x));
    out.write_4(static_cast<int32_t>(entry.second.y));
  }
  if (!out.close()) {
    io::io_error_channel().line() << "Find-pairs layout \"" << file_name_
                                  << "\" not written; the old file is kept." << std::endl;
    return false;
  }
  return true;
}

const math::Point2<int>& FindPairsSkin::position(int32_t x, int32_t y) const {
  static const math::Point2<int> none(0, 0);
  const Positions::const_iterator found = positions_.find(std::make_pair(x, y));
  return found == positions_.end() ? none : found->second;
}

void FindPairsSkin::set_default_position(int32_t x, int32_t y, const math::Point2<int>& point) {
  // Defaults do not mark the skin dirty, so a level that nobody edits writes no file. After a
  // first edit they are written along with the edited places.
  if (loaded_) return;
  positions_[std::make_pair(x, y)] = point;
}

void FindPairsSkin::set_position(int32_t x, int32_t y, const math::Point2<int>& point) {
  positions_[std::make_pair(x, y)] = point;
  dirty_ = true;
}

FindPairsSkin::ImagePtr FindPairsSkin::opened_image(int32_t kind) const {
  const std::map<int32_t, ImagePtr>::const_iterator found = opened_images_.find(kind);
  return found == opened_images_.end() ? ImagePtr() : found->second;
}

boost::shared_ptr<fw::AnimationSpot> FindPairsSkin::rotate_animation(int32_t kind) const {
  const std::map<int32_t, std::string>::const_iterator found = rotate_paths_.find(kind);
  fw::Skin* skin = fw::skin();
  // The picture is looked up first, so a kind without a turning animation gives an empty pointer
  // that the caller must test for.
  if (found == rotate_paths_.end() || !skin || !skin->lookup_image(found->second))
    return boost::shared_ptr<fw::AnimationSpot>();
  boost::shared_ptr<fw::AnimationSpot> spot(new fw::AnimationSpot);
  fw::init_animation_spot(*spot, found->second);
  return spot;
}

// ---------------------------------------------------------------------------
// Drag objects

DragObject::DragObject() { DragManager::instance().add_object(this); }

// Runs after the derived part is gone, so the manager may only compare and unlink the pointer here
// and must not call the object's virtual methods.
DragObject::~DragObject() { DragManager::instance().remove_object(this); }

FindPairsSpotDragObject::~FindPairsSpotDragObject() = default;

void FindPairsSpotDragObject::move_by(const math::Vector2<int>& offset) {
  // The position is fetched anew for each step, so offsets add up in the skin. Each step also
  // marks the layout as changed.
  const math::Point2<int>& p = skin_->position(x_, y_);
  skin_->set_position(x_, y_, math::Point2<int>(clamp_int(int64_t(p.x) + offset.x),
                                                clamp_int(int64_t(p.y) + offset.y)));
}

// Positions may come from a layout file at any int32 value: the sums are
// taken in 64 bits.
bool FindPairsSpotDragObject::contains(const math::Point2<int>& point) const {
  const math::Point2<int>& p = skin_->position(x_, y_);
  const math::Dimensions2<int> s = skin_->spot_size();
  // The left and top edges belong to the card, the right and bottom ones do not: a card at x 10
  // with a width of 50 holds 10 to 59.
  return p.x <= point.x && int64_t(point.x) < int64_t(p.x) + s.width && p.y <= point.y &&
         int64_t(point.y) < int64_t(p.y) + s.height;
}

bool FindPairsSpotDragObject::intersects(const DragRect& r) const {
  const math::Point2<int>& p = skin_->position(x_, y_);
  const math::Dimensions2<int> s = skin_->spot_size();
  // A card from 10 to 60 is not touched by a band that starts at 60.
  return int64_t(r.left) < int64_t(p.x) + s.width && p.x < r.right &&
         int64_t(r.top) < int64_t(p.y) + s.height && p.y < r.bottom;
}

DragManager& DragManager::instance() {
  // Never destroyed: drag objects may unregister after static destruction
  // has begun.
  static DragManager* manager = new DragManager;
  return *manager;
}

void DragManager::add_object(DragObject* object) {
  // Removing first keeps one entry per object and moves an object added again to the end, where
  // hit tests look first.
  objects_.remove(object);
  objects_.push_back(object);
}

void DragManager::remove_object(DragObject* object) {
  // The manager holds plain pointers in three places, and all of them must drop the object before
  // its memory goes.
  if (pressed_object_ == object) pressed_object_ = nullptr;
  objects_.remove(object);
  selection_.remove(object);
}

DragObject* DragManager::object_at(const math::Point2<int>& point) const {
  // Searched from the back, so of two overlapping cards the one registered later is hit.
  for (std::list<DragObject*>::const_reverse_iterator it = objects_.rbegin(); it != objects_.rend(); ++it)
    if ((*it)->contains(point)) return *it;
  return nullptr;
}

void DragManager::deselect_all() {
  for (DragObject* object : selection_) object->selected = false;
  selection_.clear();
}

void DragManager::select(DragObject* object) {
  object->selected = true;
  // Keeps an object from being listed twice, which would move it by double the offset in a drag.
  selection_.remove(object);
  selection_.push_back(object);
}

void DragManager::press(const math::Point2<int>& point) {
  pressed_ = true;
  press_point_ = point;
  pressed_object_ = object_at(point);
  // Pressing a selected object keeps the whole selection, so the group can be dragged together. An
  // unselected object is not selected yet; the first move or the release does that.
  if (pressed_object_ && pressed_object_->selected) return;
  deselect_all();
}

void DragManager::move(const math::Point2<int>& point) {
  // Tracked with no button held as well, so a drag's first step is measured from the last move
  // before it. Going from (100, 100) to (103, 98) shifts the selection by (3, -2).
  previous_ = current_;
  current_ = point;
  if (pressed_object_) {
    dragging_ = true;
    if (!pressed_object_->selected) select(pressed_object_);
    const math::Vector2<int> offset(clamp_int(int64_t(current_.x) - previous_.x),
                                    clamp_int(int64_t(current_.y) - previous_.y));
    for (DragObject* object : selection_) object->move_by(offset);
  } else if (pressed_) {
    band_active_ = true;
    // The corners are sorted, so the band works in any direction: a press at (50, 80) dragged to
    // (20, 30) gives left 20, top 30, right 50, bottom 80.
    band_ = DragRect(std::min(press_point_.x, current_.x), std::min(press_point_.y, current_.y),
                     std::max(press_point_.x, current_.x), std::max(press_point_.y, current_.y));
    // The selection is rebuilt on every move, so objects drop out again when the band shrinks away
    // from them.
    deselect_all();
    for (DragObject* object : objects_)
      if (object->intersects(band_)) select(object);
  }
}

void DragManager::release() {
  // Without a drag the release counts as a click and toggles the object, provided the pointer is
  // still on the one pressed. After a band no object was pressed, so the band's selection stays.
  if (pressed_ && !dragging_) {
    DragObject* object = object_at(current_);
    if (object && object == pressed_object_) {
      if (object->selected) {
        object->selected = false;
        selection_.remove(object);
      } else {
        select(object);
      }
    }
  }
  band_active_ = pressed_ = dragging_ = false;
  pressed_object_ = nullptr;
}

bool DragManager::selection_rect(DragRect& out) const {
  if (!band_active_) return false;
  out = band_;
  return true;
}

void FindPairsDragObjects::add(int32_t x, int32_t y, FindPairsSkin* skin, FindPairsSpot* card) {
  // The map owns the drag object. For a card already present, the new object registers first, and
  // then the old one is destroyed and unregisters itself.
  objects_[card].reset(new FindPairsSpotDragObject(x, y, skin));
}

bool FindPairsDragObjects::is_selected(FindPairsSpot* card) const {
  const FindPairsSpotDragObject* object = find(card);
  return object && object->selected;
}

FindPairsSpotDragObject* FindPairsDragObjects::find(FindPairsSpot* card) const {
  const auto found = objects_.find(card);
  return found == objects_.end() ? nullptr : found->second.get();
}

}  // namespace lumbrel
}  // namespace corva
