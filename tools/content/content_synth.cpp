// content_synth: a small additive synthesiser for the game's music. It reads a
// score and writes a 16-bit stereo WAV file at 44100 Hz.
//
//   content_synth SCORE OUT.wav
//
// Score lines ("#" starts a comment):
//   tempo BPM                   beats per minute (default 90)
//   length BEATS                total length; voices loop or stop inside it
//   voice INSTRUMENT VOLUME PAN: NOTE/BEATS NOTE/BEATS ...
// INSTRUMENT is bell, pad, pluck or bass; VOLUME 0..1; PAN -1 (left) .. 1
// (right); NOTE is a name with an octave (C4, F#3, Bb5) or "r" for a rest;
// several notes joined by "+" sound together (C4+E4+G4/4). A voice's notes
// follow one another from the start and repeat until the length is filled.
//
// Everything is computed in double precision from the score alone: the same
// score gives the same bytes on every run.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

struct Note {
  std::vector<double> frequencies;  // empty: a rest
  double beats = 1;
};

struct Voice {
  std::string instrument;
  double volume = 0.5;
  double pan = 0;
  std::vector<Note> notes;
};

bool parse_note_name(const std::string& text, double& frequency) {
  static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return false;
  int semitone = steps[text[0] - 'A'];
  size_t at = 1;
  if (text[at] == '#') {
    ++semitone;
    ++at;
  } else if (text[at] == 'b') {
    --semitone;
    ++at;
  }
  if (at >= text.size()) return false;
  const int octave = std::atoi(text.c_str() + at);
  const int midi = 12 * (octave + 1) + semitone;
  frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

// One sample of an instrument at time t (seconds) into a note of the length.
double instrument(const std::string& kind, double f, double t, double length) {
  const double release = 0.08;
  double tail = 1.0;
  if (kind != "bell" && t > length - release) tail = std::max(0.0, (length - t) / release);
  if (kind == "bell") {
    const double env = std::min(1.0, t / 0.005) * std::exp(-3.0 * t);
    return env * (std::sin(2 * pi * f * t) + 0.35 * std::sin(2 * pi * 2.0 * f * t) * std::exp(-4.0 * t) +
                  0.12 * std::sin(2 * pi * 3.01 * f * t) * std::exp(-6.0 * t));
  }
  if (kind == "pad") {
    const double env = std::min(1.0, t / 0.6) * tail;
    const double vibrato = 1.0 + 0.002 * std::sin(2 * pi * 4.5 * t);
    return env * 0.5 *
           (std::sin(2 * pi * f * vibrato * t) + 0.5 * std::sin(2 * pi * f * 1.003 * t) +
            0.25 * std::sin(2 * pi * 2.0 * f * t));
  }
  if (kind == "pluck") {
    const double env = std::min(1.0, t / 0.004) * std::exp(-5.0 * t) * tail;
    double s = 0;
    for (int k = 1; k <= 5; k += 2) s += std::sin(2 * pi * k * f * t) / (k * k);
    return env * s;
  }
  // bass
  const double env = std::min(1.0, t / 0.02) * std::exp(-1.2 * t) * tail;
  return env * (std::sin(2 * pi * f * t) + 0.2 * std::sin(2 * pi * 2 * f * t));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: content_synth SCORE OUT.wav\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "content_synth: cannot read %s\n", argv[1]);
    return 1;
  }
  double tempo = 90, length_beats = 0;
  std::vector<Voice> voices;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    if (command == "tempo") {
      words >> tempo;
    } else if (command == "length") {
      words >> length_beats;
    } else if (command == "voice") {
      Voice v;
      std::string pan;
      words >> v.instrument >> v.volume >> pan;
      if (!pan.empty() && pan.back() == ':') pan.pop_back();
      v.pan = std::atof(pan.c_str());
      std::string item;
      while (words >> item) {
        if (item == ":") continue;
        Note n;
        const size_t slash = item.find('/');
        if (slash != std::string::npos) n.beats = std::atof(item.c_str() + slash + 1);
        const std::string names = item.substr(0, slash);
        if (names != "r") {
          std::istringstream parts(names);
          std::string one;
          while (std::getline(parts, one, '+')) {
            double f = 0;
            if (!parse_note_name(one, f)) {
              std::fprintf(stderr, "content_synth: line %d: bad note %s\n", line_number, one.c_str());
              return 1;
            }
            n.frequencies.push_back(f);
          }
        }
        v.notes.push_back(n);
      }
      voices.push_back(v);
    } else {
      std::fprintf(stderr, "content_synth: line %d: unknown command %s\n", line_number, command.c_str());
      return 1;
    }
  }
  const double beat = 60.0 / tempo;
  const size_t frames = size_t(length_beats * beat * rate);
  std::vector<double> left(frames, 0.0), right(frames, 0.0);
  for (const Voice& v : voices) {
    double voice_beats = 0;
    for (const Note& n : v.notes) voice_beats += n.beats;
    if (voice_beats <= 0) continue;
    const double lg = v.volume * std::sqrt((1 - v.pan) / 2), rg = v.volume * std::sqrt((1 + v.pan) / 2);
    for (double start = 0; start < length_beats; start += voice_beats) {
      double at = start;
      for (const Note& n : v.notes) {
        if (at >= length_beats) break;
        const double seconds = n.beats * beat;
        // A bell rings on past its beats; the others stop at their end.
        const double ring = v.instrument == "bell" ? std::max(seconds, 1.5) : seconds;
        const size_t first = size_t(at * beat * rate);
        for (double f : n.frequencies) {
          for (size_t i = 0; i < size_t(ring * rate); ++i) {
            const size_t k = (first + i) % frames;  // tails wrap round, so the track loops cleanly
            const double s = instrument(v.instrument, f, double(i) / rate, ring) / double(n.frequencies.size());
            left[k] += s * lg;
            right[k] += s * rg;
          }
        }
        at += n.beats;
      }
    }
  }
  double peak = 1e-9;
  for (size_t i = 0; i < frames; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  const double gain = 0.8 / peak;
  std::vector<uint8_t> data;
  data.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i)
    for (double s : {left[i], right[i]}) {
      const int v = int(std::lround(std::max(-1.0, std::min(1.0, s * gain)) * 32767.0));
      data.push_back(uint8_t(v & 0xFF));
      data.push_back(uint8_t((v >> 8) & 0xFF));
    }
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "content_synth: cannot write %s\n", argv[2]);
    return 1;
  }
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, out);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, out);
  };
  std::fwrite("RIFF", 1, 4, out);
  u32(uint32_t(36 + data.size()));
  std::fwrite("WAVEfmt ", 1, 8, out);
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, out);
  u32(uint32_t(data.size()));
  const bool ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
