#pragma once
// The strategy that decides which flower a new cell gets.

#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

struct LevelRecord;

class CellGenerator {
 public:
  virtual ~CellGenerator() = default;
  virtual void cell_types(std::vector<CellType>& out) const = 0;
  virtual Cell generate() = 0;
  virtual void save(io::OStream& stream) const = 0;
  virtual void load(io::IStream& stream) = 0;
};

class SimpleCellGenerator : public CellGenerator {
 public:
  // Keeps "flowers_count" of the eight flower types, dropping random ones.
  explicit SimpleCellGenerator(const LevelRecord& record);
  explicit SimpleCellGenerator(const std::vector<CellType>& types) : types_(types) {}

  void cell_types(std::vector<CellType>& out) const override;
  // An empty cell when there are no types.
  Cell generate() override;
  // Version 0, the count and the types. Loading replaces the list; more
  // than eight types, or a type that is not a flower, fails the stream and
  // keeps the list.
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  const std::vector<CellType>& types() const { return types_; }

 private:
  std::vector<CellType> types_;
};

}  // namespace lumbrel
}  // namespace corva
