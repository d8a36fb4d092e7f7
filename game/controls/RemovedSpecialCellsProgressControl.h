#pragma once
// How many of a level's special cells (webs, weeds, fairy bonds) are gone: an
// icon of the cell kind over a picture that fills from the bottom as the
// removed count nears the total. It takes the look and layout of the
// gathered-flowers panel and puts a placeholder on its seven other places.

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <string>
#include <utility>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class RemoveSpecCellsProgressControl : public fw::Control {
 public:
  explicit RemoveSpecCellsProgressControl(const std::string& skin_path);
  ~RemoveSpecCellsProgressControl() override;

  void set_total(int total) { total_ = total; }
  void set_removed(int removed);
  void add_removed();
  void set_icon(const boost::shared_ptr<Pax::Image>& icon) { icon_ = icon; }

  int total() const { return total_; }
  int removed() const { return removed_; }
  math::Dimensions2<int> icon_size() const { return flowers_dim_; }
  // The centre of the fill picture, in control coordinates.
  math::Point2<int> center() const;

  void on_draw(Pax::Graphics* g) override;

 private:
  // The rows of the fill picture shown: none while the total is 0, all of
  // them once the removed count reaches the total.
  int filled_rows(int height) const;

  boost::shared_ptr<Pax::Image> icon_;
  int total_ = 0;
  int removed_ = 0;
  boost::shared_ptr<Pax::Image> fill_;
  boost::shared_ptr<Pax::Image> placeholder_;
  math::Point2<int> p0_;
  math::Dimensions2<int> flowers_dim_;
  std::list<std::pair<math::Point2<int>, boost::shared_ptr<fw::FwPropertyHolder>>> places_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  std::unique_ptr<fw::FwPropertyHolder> p0_holder_;
};

}  // namespace lumbrel
}  // namespace corva
