#pragma once
// The look and the places of the find-pairs cards, and the developer's card
// layout editor: with cheats on, cards are selected and dragged with the
// mouse while Alt is held, and the skin writes the new layout to the level's
// layout file when the level ends.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

struct FindPairsSpot;
struct LevelRecord;

// The layout file of a level: the folder, the location name, "_" and the
// index; empty when the location name holds anything but letters, digits,
// "_" and "-", so no file name from the levels file leaves the folder.
std::string find_pairs_layout_file(const std::string& location, int index);

class FindPairsSkin {
 public:
  typedef boost::shared_ptr<Pax::Image> ImagePtr;
  // Grid place (x, y) to screen position, ordered by x, then y.
  typedef std::map<std::pair<int32_t, int32_t>, math::Point2<int>> Positions;

  // Loads the pictures of "root/find_pairs_skin/" + style and reads the
  // level's layout file when there is one. A missing closed or open picture
  // fails here.
  FindPairsSkin(const std::string& style, const LevelRecord& record, int index);
  // Writes the layout when the editor changed it (cheats on).
  ~FindPairsSkin();
  FindPairsSkin(const FindPairsSkin&) = delete;
  FindPairsSkin& operator=(const FindPairsSkin&) = delete;

  // (0, 0) for a place without a position.
  const math::Point2<int>& position(int32_t x, int32_t y) const;
  // Ignored once the layout file gave the positions.
  void set_default_position(int32_t x, int32_t y, const math::Point2<int>& point);
  // An edit: the layout is written when the skin goes.
  void set_position(int32_t x, int32_t y, const math::Point2<int>& point);
  math::Dimensions2<int> spot_size() const { return spot_size_; }
  const ImagePtr& closed_image() const { return closed_image_; }
  // Empty for a kind without a picture.
  ImagePtr opened_image(int32_t kind) const;
  // A new turning animation of the kind; empty when the skin has none.
  boost::shared_ptr<fw::AnimationSpot> rotate_animation(int32_t kind) const;

  const Positions& positions() const { return positions_; }
  const std::string& file_name() const { return file_name_; }
  bool loaded() const { return loaded_; }
  bool dirty() const { return dirty_; }

  // Writes the layout file: the stream header, the entry count and per
  // entry grid x, grid y, position x, position y, in key order. The file
  // is replaced only once complete; false (logged) when it was not written.
  bool write_layout() const;

 private:
  bool read_layout();

  Positions positions_;
  ImagePtr closed_image_;
  std::map<int32_t, ImagePtr> opened_images_;
  std::map<int32_t, std::string> rotate_paths_;
  math::Dimensions2<int> spot_size_;
  std::string file_name_;
  bool loaded_ = false;
  bool dirty_ = false;
};

// A rectangle of four int32: left, top, right, bottom.
typedef math::Rect2<int> DragRect;

// Anything the layout editor can select and move. Registers itself with the
// drag manager while it lives.
class DragObject {
 public:
  DragObject();
  virtual ~DragObject();
  DragObject(const DragObject&) = delete;
  DragObject& operator=(const DragObject&) = delete;

  virtual void move_by(const math::Vector2<int>& offset) = 0;
  virtual bool contains(const math::Point2<int>& point) const = 0;
  // Strict overlap: touching edges do not count.
  virtual bool intersects(const DragRect& rect) const = 0;

  bool selected = false;
};

// A card's place in the skin as a drag object.
class FindPairsSpotDragObject : public DragObject {
 public:
  FindPairsSpotDragObject(int32_t x, int32_t y, FindPairsSkin* skin) : x_(x), y_(y), skin_(skin) {}
  ~FindPairsSpotDragObject() override;

  void move_by(const math::Vector2<int>& offset) override;
  bool contains(const math::Point2<int>& point) const override;
  bool intersects(const DragRect& rect) const override;

  int32_t x() const { return x_; }
  int32_t y() const { return y_; }

 private:
  int32_t x_;
  int32_t y_;
  FindPairsSkin* skin_;
};

// The one registry of live drag objects, turning presses, moves and
// releases into selections and moves. It never owns the objects, and it is
// never destroyed, so objects that go at exit still find it.
class DragManager {
 public:
  static DragManager& instance();

  void add_object(DragObject* object);
  void remove_object(DragObject* object);

  void press(const math::Point2<int>& point);
  void move(const math::Point2<int>& point);
  void release();

  // The band being dragged, when there is one.
  bool selection_rect(DragRect& out) const;
  // The last registered object holding the point, or null.
  DragObject* object_at(const math::Point2<int>& point) const;
  void deselect_all();

  const std::list<DragObject*>& objects() const { return objects_; }
  const std::list<DragObject*>& selection() const { return selection_; }
  bool is_pressed() const { return pressed_; }
  bool is_dragging() const { return dragging_; }
  DragObject* pressed_object() const { return pressed_object_; }

 private:
  DragManager() = default;
  void select(DragObject* object);

  std::list<DragObject*> objects_;
  std::list<DragObject*> selection_;
  bool band_active_ = false;
  DragRect band_;
  bool pressed_ = false;
  math::Point2<int> press_point_;
  DragObject* pressed_object_ = nullptr;
  bool dragging_ = false;
  math::Point2<int> current_;
  math::Point2<int> previous_;
};

// The level's drag objects, one per card.
class FindPairsDragObjects {
 public:
  void add(int32_t x, int32_t y, FindPairsSkin* skin, FindPairsSpot* card);
  bool is_selected(FindPairsSpot* card) const;
  FindPairsSpotDragObject* find(FindPairsSpot* card) const;
  void clear() { objects_.clear(); }
  std::size_t size() const { return objects_.size(); }

 private:
  std::map<FindPairsSpot*, boost::shared_ptr<FindPairsSpotDragObject>> objects_;
};

}  // namespace lumbrel
}  // namespace corva
