#pragma once
// The interface of every object stored in an object stream.

namespace corva {
namespace io {

class OStream;
class IStream;

class Object {
 public:
  virtual void save(OStream& stream) const = 0;
  virtual void load(IStream& stream) = 0;
  virtual ~Object() = default;
};

}  // namespace io
}  // namespace corva
