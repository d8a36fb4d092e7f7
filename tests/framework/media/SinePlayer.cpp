// Plays a 1 kHz sine at volume 0.5 for one second through the audio device
// (the test runs it with SDL's disk driver).

#include <SDL.h>

#include <cstdio>

#include "../../../tests/framework/media/MediaTestSupport.h"
#include "framework/media/Sound.h"

int main() {
  mediatest::WriteFile("sine.wav", mediatest::WavBytes(mediatest::Sine(1000, 44100, 44100, 16384), 1, 44100));
  Pax::DSoundManager manager(1, false);
  manager.SetCacheFolder("cache");
  if (!manager.Initialized()) {
    std::fprintf(stderr, "no audio output\n");
    return 1;
  }
  int id = manager.LoadSound("sine");
  Pax::DSoundInstance* instance = id >= 0 ? manager.GetSoundInstance(id) : nullptr;
  if (!instance) {
    std::fprintf(stderr, "no sound\n");
    return 1;
  }
  instance->SetVolume(0.5);
  instance->Play(false, true);
  SDL_Delay(200);
  while (instance->IsPlaying()) SDL_Delay(10);
  SDL_Delay(200);
  return 0;
}
