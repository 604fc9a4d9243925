// Pictures of solid frames for the engine tests that need a named picture
// the resource manager loads from a real file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/image_info.h"
#include "engine/script/resource_manager.h"
#include "tests/engine/picture_files.h"

namespace enginetest {

// Writes a PNG of w x h frames stacked, one solid frame per colour
// (0xAARRGGBB, or 0xRRGGBB made opaque), registers it under `name` and gives
// the image its frame height and count. Returns the resource id.
inline UINT AddFramePicture(const std::filesystem::path& file, const char* name, WORD w, WORD h,
                            const std::vector<uint32_t>& colours, bool opaque) {
  picfiles::Png png;
  png.width = w;
  png.height = h * static_cast<int>(colours.size());
  for (uint32_t c : colours)
    for (int i = 0; i < w * h; ++i)
      png.samples.insert(png.samples.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                             static_cast<uint8_t>(c),
                                             opaque ? uint8_t{255} : static_cast<uint8_t>(c >> 24)});
  const picfiles::Bytes bytes = picfiles::WritePng(png);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string path = file.string();
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  ResourceManager* rm = ResourceManager::GetInstance();
  const UINT id = rm->RegisterFile(path.c_str(), name, ".imge", TRUE, FALSE);
  ImageInfo* image = rm->GetImage(id);
  EXPECT_NE(image, nullptr) << name;
  if (image) {
    image->height = h;
    image->frameCount = static_cast<WORD>(colours.size());
  }
  return id;
}

}  // namespace enginetest
