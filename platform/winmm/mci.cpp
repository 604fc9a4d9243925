// mciSendStringA for the music player: files opened as devices named by
// their path, one of them sounding at a time.
#include <sys/stat.h>

#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel/clock.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/path_map.h"
#include "platform/winmm/backend.h"
#include "platform/winmm/winmm.h"

namespace platform::sound {
namespace {

// One opened file. It is listed only after its music has loaded. The id serves only as the answer
// to the open; later commands find the device by its key.
struct Device {
  std::string key;  // the name folded for matching
  int id = 0;
  void* music = nullptr;
  uint32_t lengthMs = 0;
  uint32_t posMs = 0;  // where a play starts; the end once the music ran out
  // The last known state, not what sounds now: it stays true after the music ran out until Refresh
  // looks.
  bool playing = false;
};

struct Devices {
  std::mutex mu;
  // List nodes keep their address while others come and go; Play and Close tell devices apart by
  // address.
  std::list<Device> open;
  int nextId = 1;
};

// Allocated once and never deleted, so a call during static destruction still finds the lock and
// the list.
Devices& State() {
  static Devices* d = new Devices();
  return *d;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII letters folded; the second byte of a GBK character is kept, since it
// may fall in the ASCII letter range.
std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte takes the byte after it along unfolded. One that ends the string has no partner
    // and goes through the other branch.
    if (IsGbkLead(c) && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
    } else {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
  }
  return out;
}

// Cuts a keyword suffix (" length", " to start", …) off `rest`, ignoring case.
bool CutSuffix(std::string_view* rest, std::string_view suffix) {
  if (rest->size() < suffix.size()) return false;
  std::string_view tail = rest->substr(rest->size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // Any blank matches a space in the suffix, so a tab before "length" is accepted, but one for
    // one: "to start" written with two spaces fails. Only the text is folded, so suffixes must be
    // given in lower case. On failure `rest` is untouched and the next suffix can be tried.
    if (c != suffix[i] && !(IsBlank(c) && suffix[i] == ' ')) return false;
  }
  rest->remove_suffix(suffix.size());
  return true;
}

std::string_view DeviceName(std::string_view s) {
  s = Trim(s);
  // The size test keeps a lone quote from being cut twice. Blanks inside the quotes stay, and ""
  // gives an empty name, which the callers reject.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Matches the spelling, not the file: two ways of writing one path are two devices.
Device* Find(Devices& d, std::string_view name) {
  std::string key = Fold(name);
  for (auto& dev : d.open)
    if (dev.key == key) return &dev;
  return nullptr;
}

// A play that ran out leaves the device stopped at its end.
void Refresh(Backend& b, Device& dev) {
  if (dev.playing && !b.MusicSounding(dev.music)) {
    dev.playing = false;
    // With a length of 0 this sets the start back to 0, and Play's end test lets such a device
    // play again.
    dev.posMs = dev.lengthMs;
  }
}

void Halt(Backend& b, Device& dev) {
  // Music that already ran out must be left at its length, so this comes before the position is
  // asked for.
  Refresh(b, dev);
  if (!dev.playing) return;
  // Read before HaltMusic: the sink forgets the music there and would answer 0, and the next play
  // would start over instead of resuming.
  dev.posMs = b.MusicPositionMs(dev.music);
  b.HaltMusic();
  dev.playing = false;
}

// Checks name and file before loading, and lists the device only after the load succeeded, so an
// error changes neither the list nor the next id. The first open answers "1".
MCIERROR Open(Backend& b, Devices& d, std::string_view name, std::string* answer) {
  if (name.empty()) return MCIERR_MISSING_DEVICE_NAME;
  if (Find(d, name)) return MCIERR_DEVICE_OPEN;
  std::string path = MapPath(name);
  struct stat st;
  // A folder passes stat too; only a regular file counts as found.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MCIERR_FILE_NOT_FOUND;
  Device dev;
  MCIERROR err = b.LoadMusic(path, &dev.music, &dev.lengthMs);
  if (err) return err;
  dev.key = Fold(name);
  dev.id = d.nextId++;
  d.open.push_back(dev);
  *answer = std::to_string(dev.id);
  return 0;
}

MCIERROR Play(Backend& b, Devices& d, Device& dev) {
  Refresh(b, dev);
  if (dev.playing) return 0;
  // For example, a 180000 ms song that ran out has posMs 180000: play succeeds silently until
  // "seek … to start" sets it to 0.
  if (dev.lengthMs > 0 && dev.posMs >= dev.lengthMs) return 0;  // at the end: nothing left to play
  // The backend has one music stream, so the others are halted first; each keeps its position and
  // can resume. If the start then fails, they stay halted.
  for (auto& other : d.open)
    if (&other != &dev) Halt(b, other);
  if (!b.StartMusic(dev.music, dev.posMs, dev.lengthMs)) return MCIERR_HARDWARE;
  dev.playing = true;
  return 0;
}

// Halts before freeing, so the music is no longer sounding when it goes. `dev` is destroyed here
// and must not be used afterwards.
void Close(Backend& b, Devices& d, Device& dev) {
  Halt(b, dev);
  b.FreeMusic(dev.music);
  d.open.remove_if([&](const Device& x) { return &x == &dev; });
}

MCIERROR Run(Backend& b, Devices& d, std::string_view command, std::string* answer) {
  command = Trim(command);
  if (command.empty()) return MCIERR_MISSING_COMMAND_STRING;
  size_t blank = 0;
  while (blank < command.size() && !IsBlank(command[blank])) ++blank;
  std::string verb = Fold(command.substr(0, blank));
  std::string_view rest = Trim(command.substr(blank));

  // Handled before the lookup below, since this device must not exist yet. All the text after the
  // verb is the name.
  if (verb == "open") return Open(b, d, DeviceName(rest), answer);

  enum { kLength, kMode, kNone } item = kNone;
  // The keyword is cut from the end before the name is read, because a name may hold blanks: from
  // `status My Song.mp3 length` remains `My Song.mp3`.
  if (verb == "status") {
    if (CutSuffix(&rest, " length")) item = kLength;
    else if (CutSuffix(&rest, " mode")) item = kMode;
    else return MCIERR_UNRECOGNIZED_KEYWORD;
  } else if (verb == "seek") {
    if (!CutSuffix(&rest, " to start")) return MCIERR_UNRECOGNIZED_KEYWORD;
  } else if (verb != "play" && verb != "close") {
    return MCIERR_UNRECOGNIZED_COMMAND;
  }
  std::string_view name = DeviceName(rest);
  if (name.empty()) return MCIERR_MISSING_DEVICE_NAME;
  Device* dev = Find(d, name);
  if (!dev) return MCIERR_INVALID_DEVICE_NAME;

  if (verb == "status") {
    if (item == kLength) {
      *answer = std::to_string(dev->lengthMs);
    } else {
      // The end of the music is not reported by itself; without this a finished song would still
      // answer "playing".
      Refresh(b, *dev);
      *answer = dev->playing ? "playing" : "stopped";
    }
    return 0;
  }
  if (verb == "seek") {
    // Halt stores the position reached, so the 0 must be written after it.
    Halt(b, *dev);
    dev->posMs = 0;
    return 0;
  }
  if (verb == "play") return Play(b, d, *dev);
  Close(b, d, *dev);
  return 0;
}

}  // namespace

void CloseAllMciDevices() {
  Backend& b = ActiveBackend();
  Devices& d = State();
  std::lock_guard<std::mutex> lock(d.mu);
  while (!d.open.empty()) Close(b, d, d.open.front());
}

}  // namespace platform::sound

MCIERROR mciSendStringA(LPCSTR command, LPSTR answer, UINT size, HWND) {
  using namespace platform::sound;
  Backend& b = ActiveBackend();
  Devices& d = State();
  std::string text;
  MCIERROR err;
  {
    // Held for the whole command, so the device found cannot be closed by another thread; the
    // answer is copied from local text after release.
    std::lock_guard<std::mutex> lock(d.mu);
    err = command ? Run(b, d, command, &text) : MCIERR_MISSING_COMMAND_STRING;
  }
  if (err) text.clear();
  if (answer && size > 0) {
    size_t n = text.size();
    // One byte is needed for the terminator: "stopped" with size 5 gives "stop" and
    // MCIERR_PARAM_OVERFLOW. The command has taken effect by then, and the record keeps the full
    // text.
    if (n >= size) {
      n = size - 1;
      err = MCIERR_PARAM_OVERFLOW;
    }
    std::memcpy(answer, text.data(), n);
    answer[n] = '\0';
  }
  testing::MciRecord rec;
  rec.command = command ? command : "";
  rec.answer = text;
  rec.result = err;
  rec.atMs = platform::clock::NowMs();
  b.NoteMci(rec);
  return err;
}
