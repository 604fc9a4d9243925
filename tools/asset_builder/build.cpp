/*
 * Turns the inventory into files by drawing, checking and encoding each row into a staging folder
 * below the output folder. Text files and empty folders join them there. Only when all files are
 * written does BuildPictures swap the owned folders into place; an earlier failure deletes the
 * stage and leaves the previous folders as they were.
 */
#include "tools/asset_builder/build.h"

#include <filesystem>
#include <system_error>

#include "platform/kernel/gbk.h"
#include "tools/asset_builder/inventory.h"

namespace assets {
namespace fs = std::filesystem;
namespace {

// The folders this step owns below the output folder.
const char* const kOwned[] = {"game/skins", "game/temp", "lobby"};

bool WriteAsset(const fs::path& stage, const Asset& a, std::string* error) {
  std::vector<Canvas> frames = Draw(a);
  // Only a Pps file stores separate frames. A nine-frame dice strip in a Bmp is still one wide
  // canvas.
  const int wantFrames = a.format == Format::Pps ? a.frames : 1;
  if (static_cast<int>(frames.size()) != wantFrames || frames[0].Width() != a.width ||
      frames[0].Height() != a.height) {
    *error = "drawn picture does not match its row: " + a.path;
    return false;
  }
  Bytes bytes;
  if (a.format == Format::Bmp) bytes = EncodeBmp24(frames[0]);
  if (a.format == Format::Png) bytes = EncodePng(frames[0], a.key);
  if (a.format == Format::Ico) bytes = EncodeIco(frames[0], a.key);
  if (a.format == Format::Pps) {
    std::vector<const Canvas*> list;
    for (const Canvas& c : frames) list.push_back(&c);
    bytes = EncodePps(list, a.key);
  }
  const fs::path file = stage / fs::path(platform::GbkToUtf8(a.path));
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Empty bytes cover a failed encoding too, so both cases end in the same message.
  if (bytes.empty() || !WriteFileBytes(file.string(), bytes)) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace

bool BuildPictures(const std::string& out, std::string* error) {
  const fs::path root(out);
  const fs::path stage = root / ".pictures-new";
  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  if (ec) {
    *error = "cannot make " + stage.string() + ": " + ec.message();
    return false;
  }
  bool ok = true;
  // The flag also ends the text loop below at once, keeping the first error message.
  for (const Asset& a : Inventory())
    if (!(ok = WriteAsset(stage, a, error))) break;
  for (const TextFile& t : TextFiles()) {
    if (!ok) break;
    const fs::path file = stage / fs::path(platform::GbkToUtf8(t.path));
    fs::create_directories(file.parent_path(), ec);
    ok = WriteFileBytes(file.string(), Bytes(t.text.begin(), t.text.end()));
    if (!ok) *error = "cannot write " + file.string();
  }
  // No row writes into game/temp, so without this step its rename below would have no source.
  for (const std::string& d : EmptyFolders()) fs::create_directories(stage / d, ec);
  if (!ok) {
    fs::remove_all(stage, ec);
    return false;
  }
  for (const char* owned : kOwned) {
    const fs::path target = root / owned;
    // A rename cannot replace a folder that has contents, so the old one goes first, including
    // files this step did not make.
    fs::remove_all(target, ec);
    fs::create_directories(target.parent_path(), ec);
    fs::rename(stage / owned, target, ec);
    if (ec) {
      *error = "cannot move " + target.string() + " into place: " + ec.message();
      return false;
    }
  }
  fs::remove_all(stage, ec);
  return true;
}

}  // namespace assets
