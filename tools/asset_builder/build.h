// Writes the inventory's files below a folder, all or nothing.
#pragma once

#include <string>

namespace assets {

// Makes OUT/game/skins, OUT/game/temp and OUT/lobby (Linux path); replaces
// them only when every file was written. False with a reason otherwise.
bool BuildPictures(const std::string& out, std::string* error);

}  // namespace assets
