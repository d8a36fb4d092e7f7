// What the overlay needs of the window layer: Ctrl+Z typed as character 26, and the system
// cursor's visibility as the backends last set it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/CursorState.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"
#include "tests/support/DummySdlWindow.h"

namespace {

// A row pushes one key-down and one key-up, then compares the complete list of character messages,
// so an empty list demands silence and a doubled character fails too. The expected values are the
// letter's place in the alphabet: C is 3, V is 22, X is 24, Z is 26.
TEST(WindowLayer, CtrlWithAnEditLetterTypesItsControlCharacter)
{
    corva_test::DummySdlWindow dummy;
    if (!dummy.sdl.ok())
        GTEST_SKIP() << "no SDL video driver";
    platform::SdlWindowSystem& sdl = dummy.sdl;
    const platform::WindowId window = dummy.window;
    ASSERT_NE(window, 0u);
    platform::Message m;
    // Creating the window may leave messages queued; they are read off here so that the first row
    // sees only its own.
    while (sdl.peek_message(m)) {
    }
    struct Case {
        SDL_Scancode key;
        Uint16 mod;
        std::vector<uint64_t> characters;
    } cases[] = {
        {SDL_SCANCODE_Z, KMOD_LCTRL, {26}},
        {SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_LSHIFT, {26}},  // Ctrl+Shift+Z: redo reads Shift itself
        {SDL_SCANCODE_C, KMOD_LCTRL, {3}},
        {SDL_SCANCODE_V, KMOD_LCTRL, {22}},
        {SDL_SCANCODE_X, KMOD_LCTRL, {24}},
        {SDL_SCANCODE_A, KMOD_LCTRL, {}},
        {SDL_SCANCODE_Z, KMOD_NONE, {}},  // the letter itself comes as text input
        {SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LALT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.mod);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = 1;  // the only window there is
        e.key.keysym.scancode = c.key;
        e.key.keysym.mod = c.mod;
        SDL_PushEvent(&e);
        // SDL_PushEvent copies the event, so the same struct serves again with only its type
        // changed.
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        std::vector<uint64_t> characters;
        // Reads until the queue is empty, dropping other messages, so nothing is carried into the
        // next row.
        while (sdl.peek_message(m))
            if (m.msg == platform::Msg::character)
                characters.push_back(m.wparam);
        EXPECT_EQ(c.characters, characters);
    }
    sdl.destroy_window(window);
}

TEST(WindowLayer, CursorVisibilityFollowsTheBackends)
{
    platform::HeadlessWindowSystem headless;
    headless.show_cursor(false);
    EXPECT_FALSE(platform::cursor_shown());
    headless.show_cursor(true);
    EXPECT_TRUE(platform::cursor_shown());

    // SDL reads this hint when its video subsystem starts, so it has to be set before the window
    // system is built.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // headless, asked for by name
    platform::SdlWindowSystem sdl;
    if (!sdl.ok())
        GTEST_SKIP() << "no SDL video driver";
    sdl.show_cursor(false);
    EXPECT_FALSE(platform::cursor_shown());
    // No show_cursor(true) comes in between: choosing a real shape is enough to bring the hidden
    // cursor back, and choosing none hides it again.
    sdl.set_cursor(platform::Cursor::ibeam);
    EXPECT_TRUE(platform::cursor_shown());
    sdl.set_cursor(platform::Cursor::none);
    EXPECT_FALSE(platform::cursor_shown());
    sdl.show_cursor(true);
    EXPECT_TRUE(platform::cursor_shown());
}

} // namespace
