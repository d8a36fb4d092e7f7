#pragma once
// The path localiser a resource manager applies to every asked-for path
// before the loader sees it.

#include <string>

namespace corva {
namespace resources {

class PathLocalizer {
 public:
  virtual ~PathLocalizer() = default;
  // The path to load in place of the given one.
  virtual std::string localize(const std::string& path) = 0;
};

}  // namespace resources
}  // namespace corva
