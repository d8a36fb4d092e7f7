#pragma once
// The game's bonus set: the bonuses the game knows, by name ("cut", "whirl"
// and "heal_all"), and the names the player may use.

#include <boost/shared_ptr.hpp>

#include <map>
#include <set>
#include <string>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Bonus;

class Bonuses {
 public:
  Bonuses();
  ~Bonuses();
  Bonuses(const Bonuses&) = delete;
  Bonuses& operator=(const Bonuses&) = delete;

  // The prototype of that name, or null.
  Bonus* get(const std::string& name) const;
  bool has(const std::string& name) const { return prototypes_.count(name) != 0; }
  void enable(const std::string& name) { enabled_.insert(name); }
  bool is_enabled(const std::string& name) const { return enabled_.count(name) != 0; }
  bool any_enabled() const { return !enabled_.empty(); }
  const std::set<std::string>& enabled() const { return enabled_; }

  // Version 0, then the enabled names; the prototypes are not stored. A
  // damaged block fails the stream and leaves the enabled names as they were.
  void save(io::OStream& stream) const;
  void load(io::IStream& stream);

 private:
  std::set<std::string> enabled_;
  std::map<std::string, boost::shared_ptr<Bonus>> prototypes_;
};

}  // namespace lumbrel
}  // namespace corva
