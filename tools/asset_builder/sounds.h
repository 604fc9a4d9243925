// The sounds: the program's WAV resources (synthesised effects, compiled in
// as a generated source), the seats' voices (spoken by espeak-ng) and each
// style's music (a tune encoded by lame).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assets {

// The WAV resources by id, 29000-29015 and 29100-29108.
std::vector<std::pair<int, std::vector<uint8_t>>> EffectWavs();
// C++ source that adds them to the resource table.
std::string ResourcesSource();

struct VoiceFolder {
  const char* name;     // below "sound": names starting with 0 or 1 are the two voice kinds
  const char* variant;  // espeak-ng voice variant
  int pitch, speed;
};
const std::vector<VoiceFolder>& VoiceFolders();
struct Phrase {
  std::string file;  // "peng0.wav", "15.wav", ...
  std::string text;  // UTF-8, what is spoken
};
std::vector<Phrase> VoicePhrases();

// The full path of a program found on PATH, empty when there is none.
std::string FindProgram(const char* name);

// Makes OUT/game/sound (voice folders and each style's default.mp3); the
// old folder is replaced only when everything was made. Stops before
// writing anything when espeak-ng or lame is missing.
bool BuildSounds(const std::string& out, std::string* error);

}  // namespace assets
