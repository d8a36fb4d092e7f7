#pragma once
// A record of the data look-ups: every skin value, property, text, image,
// font, animation, particle effect and sound the program asks for by key,
// and whether the data had it or the program fell back to a default, an
// empty picture or silence. Nothing is recorded until a recorder is
// installed (the content tests install one); then each look-up costs one
// call under a lock. A look-up made while a `QuietLookups` lives on the same
// thread is not recorded: a layer that already recorded the look-up quiets
// the layers it calls.

#include <string>

namespace corva {

enum class LookupKind { skin_value, property, text, image, font, animation, particle, sound, data_file };

// "skin_value", "property", "text", "image", "font", "animation", "particle",
// "sound", "data_file".
const char* lookup_kind_name(LookupKind kind);

class LookupRecorder {
 public:
  virtual ~LookupRecorder() = default;
  // Called from any thread, one call at a time.
  virtual void on_lookup(LookupKind kind, const std::string& key, bool found) = 0;
};

// Installs the recorder (null: none); the caller keeps it alive while it is
// installed.
void set_lookup_recorder(LookupRecorder* recorder);
// Whether a recorder is installed.
bool lookups_recorded();
// Hands the look-up to the recorder, when there is one and no quiet scope
// lives on this thread.
void record_lookup(LookupKind kind, const std::string& key, bool found);

class QuietLookups {
 public:
  // Every kind of look-up, or only the one kind, goes unrecorded.
  QuietLookups();
  explicit QuietLookups(LookupKind only);
  ~QuietLookups();
  QuietLookups(const QuietLookups&) = delete;
  QuietLookups& operator=(const QuietLookups&) = delete;

 private:
  unsigned mask_;
};

}  // namespace corva
