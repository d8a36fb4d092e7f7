/*
 * Makes a new tutorial screen for each request and keeps no state of its own. The session arrives
 * as a pointer but the screens take a reference, so a null session gives an empty pointer that the
 * caller has to test for.
 */
#include "game/tutorials/GameTutorialScreens.h"

#include "game/tutorials/TutorialBouquetsScreen.h"
#include "game/tutorials/TutorialFirstScreen.h"
#include "game/tutorials/TutorialSimpleScreen.h"

namespace corva {
namespace lumbrel {

boost::shared_ptr<fw::BasicScreen> GameTutorialScreens::simple(GameSession* session,
                                                               const boost::shared_ptr<Pax::MemoryImage>& picture,
                                                               const std::string& text,
                                                               const math::Point2<int>& point,
                                                               const std::string& key, bool flip_horizontal,
                                                               bool flip_vertical) {
  // This test has to come before the dereference below; the picture, by contrast, is passed on
  // unchecked.
  if (!session) return boost::shared_ptr<fw::BasicScreen>();
  return boost::shared_ptr<fw::BasicScreen>(
      new TutorialSimpleScreen(*session, picture, text, point, key, flip_horizontal, flip_vertical));
}

boost::shared_ptr<fw::BasicScreen> GameTutorialScreens::first_screen(GameSession* session) {
  if (!session) return boost::shared_ptr<fw::BasicScreen>();
  // If the constructor throws, new frees the memory and the exception reaches the caller, so a
  // half-built screen is never returned.
  return boost::shared_ptr<fw::BasicScreen>(new TutorialFirstScreen(*session));
}

boost::shared_ptr<fw::BasicScreen> GameTutorialScreens::bouquets(GameSession* session) {
  if (!session) return boost::shared_ptr<fw::BasicScreen>();
  return boost::shared_ptr<fw::BasicScreen>(new TutorialBouquetsScreen(*session));
}

}  // namespace lumbrel
}  // namespace corva
