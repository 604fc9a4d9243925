// File helpers shared inside the kernel part of the layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True when the GBK `name` matches the find pattern as FindFirstFileA matches it.
bool MatchFindPattern(const char* pattern, const char* name);

// The index of the last '\' or '/' of a GBK path (never a GBK trail byte), or npos.
size_t LastSeparator(std::string_view gbkPath);

// Every write the layer makes to a file is counted, so readers that cache
// parsed files (the profile functions) can drop what they hold.
void NoteLayerWrite();
uint64_t LayerWriteCount();

}  // namespace platform
