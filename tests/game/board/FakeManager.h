#pragma once
// Listeners only pass the board manager through; tests hand them a stand-in
// that is never used as one.

namespace corva {
namespace lumbrel {

class BoardManager;

inline BoardManager& fake_manager() {
  alignas(64) static char storage[256];
  return *reinterpret_cast<BoardManager*>(storage);
}

}  // namespace lumbrel
}  // namespace corva
