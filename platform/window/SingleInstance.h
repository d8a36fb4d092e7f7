#pragma once
// One running copy per product and user: a lock file "<product>Mutex" held
// with flock, and a datagram socket "Notify<product>" on which the running
// copy hears from a second one. Both live in the user's runtime folder
// ($XDG_RUNTIME_DIR when it is the user's and no one else may write in it,
// else a private folder of the user under the temporary folder), so a copy
// started with another runtime folder is a copy of its own.

#include <cstdint>
#include <string>

namespace platform {

class SingleInstance {
 public:
  explicit SingleInstance(const std::string& product);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock; false when another process holds it (the lock file
  // cannot be had at all counts as held by nobody: true). The first copy
  // also opens its notify socket.
  bool acquire();
  bool owner() const { return mLockFd >= 0; }
  // Sends a notice (type, parameter) to the running copy.
  bool notify(uint32_t type, uint32_t parameter);
  // Takes one waiting notice. Datagrams of another size or from another user
  // are dropped.
  bool poll(uint32_t& type, uint32_t& parameter);

  std::string lock_path() const;
  std::string socket_path() const;

 private:
  std::string mFolder;
  std::string mProduct;
  int mLockFd = -1;
  int mSocketFd = -1;
};

// The user's runtime folder without a trailing "/", empty when none is usable.
std::string runtime_folder();

}  // namespace platform
