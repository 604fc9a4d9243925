#include "tools/asset_builder/sounds.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/asset_builder/wav.h"

extern char** environ;

namespace assets {
namespace fs = std::filesystem;
namespace {

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

Samples Countdown(int left) {
  Samples s;
  if (left == 0) {
    AddTone(s, 0, 0.45, 660, 620, 0.5, 3);
    AddTone(s, 0, 0.45, 440, 420, 0.3, 3);
  } else {
    AddTone(s, 0, 0.09, 900 + 60.0 * (5 - left), 900 + 60.0 * (5 - left), 0.45, 20);
  }
  return s;
}
Samples Click() {
  Samples s;
  AddNoise(s, 0, 0.03, 0.6, 80, 1);
  AddTone(s, 0, 0.05, 1800, 1500, 0.3, 60);
  return s;
}
Samples Sweep(double f0, double f1, double seconds) {
  Samples s;
  AddTone(s, 0, seconds, f0, f1, 0.4, 4);
  AddNoise(s, 0, seconds, 0.15, 6, 2);
  return s;
}
Samples Chime(double f0, double f1) {
  Samples s;
  AddTone(s, 0, 0.35, f0, f0, 0.4, 6);
  AddTone(s, 0.18, 0.45, f1, f1, 0.4, 5);
  return s;
}
Samples Clack(double pitch, double level, uint32_t seed) {
  Samples s;
  AddNoise(s, 0, 0.06, level, 60, seed);
  AddTone(s, 0, 0.08, pitch, pitch * 0.8, level * 0.6, 40);
  return s;
}
Samples Rattle(int hits, double gap, uint32_t seed) {
  Samples s;
  for (int i = 0; i < hits; ++i) AddNoise(s, i * gap, 0.04, 0.5 - 0.02 * i, 70, seed + static_cast<uint32_t>(i));
  return s;
}
Samples Fanfare() {
  Samples s;
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i) AddTone(s, i * 0.16, i == 3 ? 0.7 : 0.2, notes[i], notes[i], 0.35, 3);
  return s;
}
Samples Sparkle() {
  Samples s;
  for (int i = 0; i < 6; ++i) AddTone(s, i * 0.07, 0.12, 1500 + 200.0 * i, 2200 + 200.0 * i, 0.25, 15);
  return s;
}

struct Effect {
  int id;
  Samples (*make)();
};
const Effect kEffects[] = {
    {29000, [] { return Countdown(0); }},  // countdown, seconds left 0-5
    {29001, [] { return Countdown(1); }},
    {29002, [] { return Countdown(2); }},
    {29003, [] { return Countdown(3); }},
    {29004, [] { return Countdown(4); }},
    {29005, [] { return Countdown(5); }},
    {29006, [] { return Countdown(5); }},
    {29007, [] { return Countdown(5); }},
    {29008, [] { return Countdown(5); }},
    {29009, [] { return Countdown(5); }},
    {29010, Click},
    {29011, [] { return Sweep(500, 1400, 0.18); }},  // the bar's arrow
    {29012, [] { return Chime(784, 988); }},        // follow the dealer
    {29013, [] { return Chime(659, 784); }},
    {29014, [] { return Chime(523, 659); }},
    {29015, [] { return Chime(440, 554); }},
    {29100, [] { return Clack(2400, 0.25, 3); }},  // tile hover and drop
    {29101, [] { return Rattle(7, 0.06, 10); }},    // dice
    {29102, [] { return Rattle(12, 0.035, 30); }},  // own hand shown
    {29103, [] { return Clack(900, 0.7, 4); }},     // tile laid
    {29104, [] { return Clack(1300, 0.45, 5); }},   // tile to the pool
    {29105, [] { return Clack(700, 0.5, 6); }},
    {29106, Fanfare},   // result
    {29107, Sparkle},   // win effect
    {29108, [] { return Rattle(5, 0.03, 50); }},  // sort
};


// Runs the commands, up to `parallel` at a time, without a shell.
bool RunAll(const std::vector<std::vector<std::string>>& commands, size_t parallel, std::string* error) {
  size_t next = 0, running = 0;
  bool ok = true;
  while (next < commands.size() || running > 0) {
    while (ok && running < parallel && next < commands.size()) {
      std::vector<char*> argv;
      for (const std::string& a : commands[next]) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        *error = "cannot start " + commands[next][0];
        ok = false;
        break;
      }
      ++next;
      ++running;
    }
    if (running == 0) break;
    int status = 0;
    if (wait(&status) < 0) break;
    --running;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (ok) *error = "a sound program failed (status " + std::to_string(status) + ")";
      ok = false;
    }
  }
  return ok;
}

Samples Tune(int style) {
  // A pentatonic line over a slow bass, eight seconds.
  static const double kScale[] = {261.63, 293.66, 329.63, 392.0, 440.0, 523.25, 587.33, 659.25};
  static const int kLines[2][16] = {{0, 2, 4, 5, 4, 2, 3, 1, 2, 4, 6, 7, 6, 4, 2, 0},
                                    {5, 4, 2, 4, 5, 7, 6, 4, 3, 2, 0, 2, 3, 4, 2, 0}};
  Samples s;
  for (int i = 0; i < 16; ++i) AddTone(s, i * 0.5, 0.48, kScale[kLines[style][i]], kScale[kLines[style][i]], 0.3, 2.5);
  for (int i = 0; i < 4; ++i) AddTone(s, i * 2.0, 1.95, kScale[i % 2 ? 3 : 0] / 2, kScale[i % 2 ? 3 : 0] / 2, 0.2, 0.6);
  return s;
}

}  // namespace

std::vector<std::pair<int, std::vector<uint8_t>>> EffectWavs() {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  for (const Effect& e : kEffects) out.emplace_back(e.id, WavBytes(e.make()));
  return out;
}

std::string ResourcesSource() {
  std::string t =
      "// Made by tools/asset_builder (asset_sounds --resources): the program's\n"
      "// sounds, 16-bit mono PCM WAVs. Do not edit.\n"
      "#include \"resources/built_in.h\"\n\nnamespace platform::res {\nnamespace {\n\n";
  const auto wavs = EffectWavs();
  for (const auto& [id, bytes] : wavs) {
    t += "const uint8_t k" + std::to_string(id) + "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) t += "\n";
      t += std::to_string(bytes[i]) + ",";
    }
    t += "\n};\n\n";
  }
  t += "}  // namespace\n\nvoid AddSounds(TableBuilder& t) {\n";
  for (const auto& [id, bytes] : wavs)
    t += "  t.Add(\"sound\", " + std::to_string(id) + ", std::vector<uint8_t>(k" + std::to_string(id) + ", k" +
         std::to_string(id) + " + sizeof k" + std::to_string(id) + "));\n";
  t += "}\n\n}  // namespace platform::res\n";
  return t;
}

const std::vector<VoiceFolder>& VoiceFolders() {
  static const std::vector<VoiceFolder> folders = {
      {"0a", "f2", 55, 160}, {"0b", "f4", 65, 150}, {"1a", "m3", 40, 155}, {"1b", "m7", 30, 145}};
  return folders;
}

std::vector<Phrase> VoicePhrases() {
  std::vector<Phrase> p = {{"peng0.wav", U8(u8"碰")}, {"peng1.wav", U8(u8"碰")},   {"gang0.wav", U8(u8"杠")},
                           {"gang1.wav", U8(u8"暗杠")}, {"gang2.wav", U8(u8"杠")}, {"chi0.wav", U8(u8"吃")},
                           {"chi1.wav", U8(u8"吃")},  {"hu0.wav", U8(u8"胡了")},  {"hu1.wav", U8(u8"胡")},
                           {"hua0.wav", U8(u8"补花")}, {"hua1.wav", U8(u8"补花")}};
  static const char8_t* const kNumerals[] = {u8"一", u8"二", u8"三", u8"四", u8"五", u8"六", u8"七", u8"八", u8"九"};
  static const char8_t* const kSuits[] = {u8"万", u8"筒", u8"条"};
  for (int suit = 0; suit < 3; ++suit)
    for (int rank = 1; rank <= 9; ++rank)
      p.push_back({std::to_string(suit * 10 + rank) + ".wav", std::string(U8(kNumerals[rank - 1])) + U8(kSuits[suit])});
  static const char8_t* const kHonours[] = {u8"东风", u8"南风", u8"西风", u8"北风", u8"红中", u8"发财", u8"白板"};
  for (int rank = 1; rank <= 7; ++rank) p.push_back({std::to_string(30 + rank) + ".wav", U8(kHonours[rank - 1])});
  static const char8_t* const kFlowers[] = {u8"春", u8"夏", u8"秋", u8"冬", u8"梅", u8"兰", u8"竹", u8"菊",
                                            u8"琴", u8"棋", u8"书", u8"画", u8"花", u8"花", u8"花", u8"花"};
  for (int rank = 1; rank <= 8; ++rank) {
    p.push_back({std::to_string(40 + rank) + ".wav", U8(kFlowers[rank - 1])});
    p.push_back({std::to_string(50 + rank) + ".wav", U8(kFlowers[rank + 7])});
  }
  return p;
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string dir = all.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool BuildSounds(const std::string& out, std::string* error) {
  const std::string espeak = FindProgram("espeak-ng"), lame = FindProgram("lame");
  for (auto [found, name] : {std::pair{&espeak, "espeak-ng"}, std::pair{&lame, "lame"}})
    if (found->empty()) {
      *error = std::string("the program ") + name + " is missing: install the Debian package " + name +
               " (listed in .ci/packages)";
      return false;
    }
  const fs::path root(out), stage = root / ".sounds-new", target = root / "game" / "sound";
  std::error_code ec;
  fs::remove_all(stage, ec);
  std::vector<std::vector<std::string>> jobs;
  for (const VoiceFolder& v : VoiceFolders()) {
    fs::create_directories(stage / v.name, ec);
    for (const Phrase& p : VoicePhrases())
      jobs.push_back({espeak, "-v", std::string("cmn+") + v.variant, "-p", std::to_string(v.pitch), "-s",
                      std::to_string(v.speed), "-w", (stage / v.name / p.file).string(), p.text});
  }
  static const char* const kStyles[] = {"Classic", "Jade"};
  for (int s = 0; s < 2; ++s) {
    const fs::path dir = stage / kStyles[s];
    fs::create_directories(dir, ec);
    const std::vector<uint8_t> wav = WavBytes(Tune(s));
    FILE* f = std::fopen((dir / "tune.wav").c_str(), "wb");
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
      *error = "cannot write " + (dir / "tune.wav").string();
      fs::remove_all(stage, ec);
      return false;
    }
    jobs.push_back({lame, "--quiet", "-m", "m", "-b", "64", "--noreplaygain", (dir / "tune.wav").string(),
                    (dir / "default.mp3").string()});
  }
  if (!RunAll(jobs, 4, error)) {
    fs::remove_all(stage, ec);
    return false;
  }
  for (const char* style : kStyles) fs::remove(stage / style / "tune.wav", ec);
  fs::remove_all(target, ec);
  fs::create_directories(target.parent_path(), ec);
  fs::rename(stage, target, ec);
  if (ec) {
    *error = "cannot move " + target.string() + " into place: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace assets
