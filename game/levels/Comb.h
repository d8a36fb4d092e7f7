#pragma once
// Combs: patterns of neighbouring flowers of one to three types that a buyer
// orders. The four kinds differ in their pattern and the number of types they
// name. Also the comb creators, the generator that draws a kind by weight,
// and the prices per kind read from the levels file.

#include <list>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "corva/TypeName.h"
#include "corva/io/Object.h"
#include "game/board/Cell.h"
#include "game/session/GameHolder.h"

namespace Pax {
class Graphics;
class Image;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class CellSkin;
class CellViewGrid;

// The types of a comb as stored: 32-bit ints in member order.
using CombTypes = std::vector<CellType>;

class Comb : public io::Object {
 public:
  ~Comb() override;

  // Clears `out`, then lists every placement of the pattern on the grid, rows
  // from the top, left to right; a placement holds its cells in pattern order.
  virtual void find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const = 0;
  // Same kind and the same types in member order.
  virtual bool equals(const Comb& other) const = 0;
  virtual int price() const = 0;
  virtual CombTypes types() const = 0;

  // Renders the picture from the running level's cell skin at `comb_scale`.
  // Without a live holder or a running level the picture stays as it was
  // (logged).
  virtual void update_image();
  // Draws the picture at (0, 0) of the context; x and y are not used.
  virtual void draw(int x, int y, Pax::Graphics* g) const;
  // The picture's size after scaling; 0 without a picture.
  virtual int width() const;
  virtual int height() const;

  // The cells of the pattern laid on rows 0 to 2 (row 1 odd) in the skin's
  // normal pictures, drawn in a transparent picture of their full size and
  // stretched by the scale. A scale that is not positive counts as 1; a type
  // without a picture in the skin leaves the picture as it was (logged).
  void render_image(const CellSkin& skin, float scale);
  // Empty until rendered; a loaded comb has none.
  const boost::shared_ptr<Pax::MemoryImage>& image() const { return image_; }

  const boost::weak_ptr<GameHolder>& holder() const { return holder_; }

 protected:
  // One cell of the picture: its place on rows 0 to 2 and the type it shows.
  struct PictureCell {
    int x;
    int y;
    CellType type;
  };
  // The cells in drawing order; the picture ends at the right of cell
  // `right_cell` and at the bottom of cell `bottom_cell`. Shifted pictures
  // draw every cell half a cell to the left of its place.
  struct PictureLayout {
    PictureCell cells[7];
    int count;
    int right_cell;
    int bottom_cell;
    bool shifted;
  };
  virtual PictureLayout picture_layout() const = 0;

  Comb() = default;
  explicit Comb(const boost::weak_ptr<GameHolder>& holder) : holder_(holder) {}
  // The block: version 0, the types, the holder record.
  void save_block(io::OStream& stream, const CellType* types, int count) const;
  void load_block(io::IStream& stream, CellType* types, int count);

  boost::weak_ptr<GameHolder> holder_;
  boost::shared_ptr<Pax::MemoryImage> image_;
};

class SmallComb : public Comb {
 public:
  SmallComb() = default;
  SmallComb(CellType type, const boost::weak_ptr<GameHolder>& holder) : Comb(holder), type(type) {}
  void save(io::OStream& stream) const override { save_block(stream, &type, 1); }
  void load(io::IStream& stream) override { load_block(stream, &type, 1); }
  void find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const override;
  bool equals(const Comb& other) const override;
  int price() const override;
  CombTypes types() const override { return {type}; }

  CellType type = cell_empty;

 protected:
  PictureLayout picture_layout() const override;
};

// Two cells of `second` side by side, with `first` above and below both.
class QuadroComb : public Comb {
 public:
  QuadroComb() = default;
  QuadroComb(CellType first, CellType second, const boost::weak_ptr<GameHolder>& holder)
      : Comb(holder), types_{first, second} {}
  void save(io::OStream& stream) const override { save_block(stream, types_, 2); }
  void load(io::IStream& stream) override { load_block(stream, types_, 2); }
  void find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const override;
  bool equals(const Comb& other) const override;
  int price() const override;
  CombTypes types() const override { return {types_[0], types_[1]}; }
  CellType first() const { return types_[0]; }
  CellType second() const { return types_[1]; }

 protected:
  PictureLayout picture_layout() const override;

  CellType types_[2] = {cell_empty, cell_empty};
};

// A centre of `second` with its four diagonal neighbours of `first`.
class PentaComb : public QuadroComb {
 public:
  PentaComb() = default;
  PentaComb(CellType first, CellType second, const boost::weak_ptr<GameHolder>& holder)
      : QuadroComb(first, second, holder) {}
  void find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const override;
  bool equals(const Comb& other) const override;
  int price() const override;

 protected:
  PictureLayout picture_layout() const override;
};

// A centre of `third` with its six neighbours, alternating `first` and
// `second` from the upper-left.
class LargeComb : public Comb {
 public:
  LargeComb() = default;
  LargeComb(CellType first, CellType second, CellType third, const boost::weak_ptr<GameHolder>& holder)
      : Comb(holder), types_{first, second, third} {}
  void save(io::OStream& stream) const override { save_block(stream, types_, 3); }
  void load(io::IStream& stream) override { load_block(stream, types_, 3); }
  void find_on_board(const CellViewGrid& grid, std::list<std::list<CellIndex>>& out) const override;
  bool equals(const Comb& other) const override;
  int price() const override;
  CombTypes types() const override { return {types_[0], types_[1], types_[2]}; }

 protected:
  PictureLayout picture_layout() const override;

 private:
  CellType types_[3] = {cell_empty, cell_empty, cell_empty};
};

// Creators: a new comb of the kind with types drawn from `types` through
// corva::rand; null for an empty list.
Comb* make_small_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder);
Comb* make_quadro_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder);
Comb* make_penta_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder);
Comb* make_large_comb(const std::vector<CellType>& types, const boost::weak_ptr<GameHolder>& holder);

// The levels file the generator and the prices read by default.
const char* default_levels_file();

class CombGenerator {
 public:
  using Creator = boost::function<Comb*(const std::vector<CellType>&, const boost::weak_ptr<GameHolder>&)>;
  struct Entry {
    float weight = 0;
    Creator creator;
  };

  // Reads the weights of "root/comb_prob" in the levels file; none when the
  // file or the element is missing.
  explicit CombGenerator(const boost::weak_ptr<GameHolder>& holder);
  CombGenerator(const boost::weak_ptr<GameHolder>& holder, const std::string& levels_file);

  // "small", "quadro", "penta" or "large", whatever the weights; empty for
  // any other name.
  boost::shared_ptr<Comb> make_comb(const std::string& kind, const std::vector<CellType>& types) const;
  // A kind drawn by weight; empty when none is drawn.
  boost::shared_ptr<Comb> random_comb(const std::vector<CellType>& types) const;

  const std::vector<Entry>& entries() const { return entries_; }
  float total() const { return total_; }

 private:
  boost::weak_ptr<GameHolder> holder_;
  std::vector<Entry> entries_;
  float total_ = 0;
};

struct CombPrices {
  int small = 0;
  int quadro = 0;
  int penta = 0;
  int large = 0;
};

// The prices of "root/comb_price" in a levels file; 0 for what is missing.
CombPrices read_comb_prices(const std::string& levels_file);
// The process-wide prices, read from the default levels file on first use.
const CombPrices& comb_prices();

// The comb picture's scale as stored at "root/combs"/"scale": a missing,
// non-positive or infinite value counts as 1 (logged), so pictures never have
// 0 pixels and nothing divides by 0.
float usable_comb_scale(float stored, bool present);
// A picture side after scaling: (int)(scale x side + 0.5), at least 1 for a
// side of at least 1.
int scaled_comb_side(float scale, int side);
// The skin's "root/combs"/"scale" through `usable_comb_scale`, read now.
float read_comb_scale();
// The same, read on first use and kept for the rest of the run; the level
// renders the pictures of submitted combs with it too.
float comb_scale();

}  // namespace lumbrel
}  // namespace corva

// Stored names of the kinds, as their object records carry them.
CORVA_TYPE_NAME(corva::lumbrel::Comb, "class corva::lumbrel::Comb");
CORVA_TYPE_NAME(corva::lumbrel::SmallComb, "class corva::lumbrel::SmallComb");
CORVA_TYPE_NAME(corva::lumbrel::QuadroComb, "class corva::lumbrel::QuadroComb");
CORVA_TYPE_NAME(corva::lumbrel::PentaComb, "class corva::lumbrel::PentaComb");
CORVA_TYPE_NAME(corva::lumbrel::LargeComb, "class corva::lumbrel::LargeComb");
