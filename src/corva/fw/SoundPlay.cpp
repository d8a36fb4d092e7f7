/*
 * Loads sounds into counted ids and plays them through instances that callers name by handle.
 * load_sound asks the host's sound manager and counts a reference for the id, which
 * release_sound_id or the destructor of Sound gives back. play_sound_id takes an instance of the
 * id and records it under a fresh handle, by which the control functions find it again. All of
 * them share one SoundTables: its lock covers the references and failed paths, while the playing
 * instances have no lock and belong to the main thread.
 */
#include "corva/fw/SoundPlay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "corva/File.h"
#include "corva/Log.h"
#include "corva/Lookups.h"
#include "corva/fw/ConfigValues.h"
#include "framework/graphics/AppHost.h"
#include "framework/media/Sound.h"
#include "framework/pak/PakInterface.h"

namespace corva {
namespace fw {

namespace {

struct SoundTables {
  // Guards the id references and the failed paths: sound resources are made
  // and freed on worker threads.
  std::recursive_mutex lock;
  // Sound id to number of references. An entry holds at least 1, since release_sound_id erases it
  // instead of storing 0.
  std::map<std::int32_t, std::int32_t> references;
  std::set<std::string> failed;
  // Main thread only.
  std::map<std::int32_t, Pax::DSoundInstance*> playing;
  std::int32_t next_handle = 1;
};

SoundTables& tables() {
  static SoundTables t;
  return t;
}

Pax::DSoundManager* manager() {
  Pax::AppHost* host = Pax::GetAppHost();
  return host ? host->GetSoundManager() : nullptr;
}

Pax::DSoundInstance* instance_of(std::int32_t handle) {
  auto& playing = tables().playing;
  auto found = playing.find(handle);
  return found == playing.end() ? nullptr : found->second;
}

void put_u16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v & 0xFF);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* at, std::uint32_t v) {
  // WAV numbers are little-endian whatever the machine: 22050 is 0x5622 and is written as 22 56 00
  // 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
  while (count) {
    // One write may take fewer bytes than asked, so the loop goes on from the first byte not yet
    // written.
    const ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// A relative path under "data/" none of whose parts is "..".
bool inside_data_folder(const std::string& file) {
  if (file.compare(0, 5, "data/") != 0) return false;
  std::size_t start = 0;
  while (start <= file.size()) {
    std::size_t end = file.find('/', start);
    if (end == std::string::npos) end = file.size();
    // Whole parts are compared: "data/../x.wav" is refused, while "data/a..b.wav" passes.
    if (file.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Sound::~Sound() { release_sound_id(id); }

std::string sound_base_path(const std::string& path) {
  const std::string p = slash_path(path);
  const std::size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // The dot is searched in the name alone, so a dot in a folder does not count:
  // "data\v1.2\click.ogg" becomes "data/v1.2/click", and "a.b.ogg" becomes "a.b".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return slash == std::string::npos ? name : folder + "/" + name;
}

std::int32_t load_sound(const std::string& path, bool create_placeholder) {
  SoundTables& t = tables();
  std::lock_guard<std::recursive_mutex> hold(t.lock);
  const std::string copy = slash_path(path);
  // A known failure is answered without asking the manager again, so a missing sound costs one
  // load attempt, not one per request.
  if (t.failed.count(copy) && !create_placeholder) {
    record_lookup(LookupKind::sound, copy, false);
    return -1;
  }
  Pax::DSoundManager* sounds = manager();
  std::int32_t id = sounds ? sounds->LoadSound(sound_base_path(copy)) : -1;
  // The second attempt picks up the file just written. If the placeholder was refused, it fails
  // like the first and the path is remembered below.
  if (id == -1 && create_placeholder && sounds) {
    write_placeholder_wav(copy);
    id = sounds->LoadSound(sound_base_path(copy));
  }
  record_lookup(LookupKind::sound, copy, id != -1);
  if (id != -1) {
    ++t.references[id];
    return id;
  }
  t.failed.insert(copy);
  if (create_placeholder)
    log_text(info_channel, "can't load sound: ") << copy << " num loaded sources: "
                                                  << (sounds ? sounds->GetNumSounds() : 0) << '\n';
  return -1;
}

void release_sound_id(std::int32_t id) {
  if (id == -1) return;
  SoundTables& t = tables();
  std::lock_guard<std::recursive_mutex> hold(t.lock);
  auto found = t.references.find(id);
  // After two loads of an id, the first release stores 1 and the second reaches 0, erases the
  // entry and lets the manager free the sound. An id without an entry gives -1 and goes to the
  // manager as well.
  const std::int32_t count = (found == t.references.end() ? 0 : found->second) - 1;
  if (count > 0) {
    found->second = count;
    return;
  }
  if (found != t.references.end()) t.references.erase(found);
  if (Pax::DSoundManager* sounds = manager()) sounds->ReleaseSound(id);
}

bool write_placeholder_wav(const std::string& path) {
  // Placeholder files are a developer aid: never written for players.
  if (!config_developer_tools()) return false;
  const std::string file = sound_base_path(path) + ".wav";
  // Sound paths come from data files: a placeholder is made only inside the
  // data folder.
  if (!inside_data_folder(file)) return false;
  if (paklib::PakFileExists(file)) return false;
  create_directories(file);
  // O_EXCL: an existing file (or one made meanwhile) is never overwritten.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  unsigned char head[20], format[18], data[12];
  std::memcpy(head, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk head: 20 + 18 + 12 = 50 bytes in the file, less
  // 8, is 42.
  put_u32(head + 4, 42);
  std::memcpy(head + 8, "WAVE", 4);
  std::memcpy(head + 12, "fmt ", 4);
  put_u32(head + 16, 18);
  // PCM, one channel, 22050 samples a second at 16 bits. The byte rate follows from these: 22050 *
  // 1 * 2 = 44100, with 2 bytes per sample frame. Changing one value means changing the others.
  put_u16(format, 1);
  put_u16(format + 2, 1);
  put_u32(format + 4, 22050);
  put_u32(format + 8, 44100);
  put_u16(format + 12, 2);
  put_u16(format + 14, 16);
  put_u16(format + 16, 0);
  std::memcpy(data, "data", 4);
  // Four data bytes are two 16-bit samples, both zero and therefore silent.
  put_u32(data + 4, 4);
  put_u32(data + 8, 0);
  const bool ok = write_all(fd, head, sizeof head) && write_all(fd, format, sizeof format) &&
                  write_all(fd, data, sizeof data);
  ::close(fd);
  // A half-written file would count as existing and block every later attempt, so it is removed.
  if (!ok) ::unlink(file.c_str());
  return ok;
}

std::uint32_t sound_data_length(std::int32_t id) {
  if (id == -1) return 0;
  Pax::DSoundManager* sounds = manager();
  return sounds ? sounds->GetSoundDataLength(id) : 0;
}

float sound_duration(std::int32_t id) {
  if (id == -1) return 0.0f;
  Pax::DSoundManager* sounds = manager();
  return sounds ? sounds->GetSoundDuration(id) : 0.0f;
}

std::int32_t play_sound(const std::string& path, bool looping, bool create_placeholder) {
  const std::int32_t id = load_sound(path, create_placeholder);
  if (id == -1) return 0;
  return play_sound_id(id, looping);
}

std::int32_t play_sound_id(std::int32_t id, bool looping) {
  // Finished instances are released before a new one is requested, and their handles leave the
  // table before a handle is chosen.
  drop_finished_sounds();
  if (id == -1) return 0;
  Pax::DSoundManager* sounds = manager();
  if (!sounds) return 0;
  Pax::DSoundInstance* instance = sounds->GetSoundInstance(id);
  if (!instance) return 0;
  SoundTables& t = tables();
  std::int32_t handle = t.next_handle;
  // Wraps as a 32-bit counter would; 0 means "nothing" and is skipped, and
  // a handle still in use is never handed out twice.
  auto step = [&t] {
    // Counting unsigned avoids signed overflow: 2147483647 is followed by -2147483648, so handles
    // can become negative, and -1 is followed by 1.
    t.next_handle = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.next_handle) + 1u);
    if (t.next_handle == 0) t.next_handle = 1;
  };
  // With next_handle 5 while 5 and 6 still play, the search ends at 7, and the step after it
  // leaves 8 for the next call.
  while (t.playing.count(handle)) {
    step();
    handle = t.next_handle;
  }
  step();
  // The instance does not release itself when done. From here the table is responsible for it, and
  // each path that drops an entry has to call Release exactly once.
  instance->Play(looping, false);
  t.playing[handle] = instance;
  return handle;
}

void drop_finished_sounds() {
  auto& playing = tables().playing;
  for (auto it = playing.begin(); it != playing.end();) {
    if (!it->second->IsPlaying()) {
      it->second->Release();
      // erase returns the next entry, because the iterator to the erased one is no longer valid.
      it = playing.erase(it);
    } else {
      ++it;
    }
  }
}

void stop_sound(std::int32_t handle) {
  Pax::DSoundInstance* instance = instance_of(handle);
  if (!instance) return;
  instance->Stop();
  instance->Release();
  // Without the erase, drop_finished_sounds would later release the same instance a second time.
  tables().playing.erase(handle);
}

void seek_sound(std::int32_t handle, float seconds) {
  if (Pax::DSoundInstance* instance = instance_of(handle)) instance->SetPosition(seconds);
}

void adjust_sound(std::int32_t handle, double speed) {
  if (Pax::DSoundInstance* instance = instance_of(handle)) instance->FadeIn(speed);
}

void fade_out_sound(std::int32_t handle, bool stop_at_end, double speed) {
  if (Pax::DSoundInstance* instance = instance_of(handle)) instance->FadeOut(stop_at_end, speed, false);
}

bool is_sound_playing(std::int32_t handle) {
  Pax::DSoundInstance* instance = instance_of(handle);
  return instance && instance->IsPlaying();
}

void reset_sound_tables() {
  SoundTables& t = tables();
  for (auto& entry : t.playing) entry.second->Release();
  t.playing.clear();
  // Handles start over, so one kept from before the reset may name a different sound afterwards.
  t.next_handle = 1;
  std::lock_guard<std::recursive_mutex> hold(t.lock);
  // The id references stay, because Sound objects still alive give theirs back later.
  t.failed.clear();
}

}  // namespace fw
}  // namespace corva
