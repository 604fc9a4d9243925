// A scratch folder for builder runs, removed at the end.
#pragma once

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace asset_test {

class ScratchDir {
 public:
  // mkdtemp writes the chosen name over the six X in place, so it needs a writable string. If it
  // fails the path stays empty, and the destructor then removes nothing.
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "assets-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~ScratchDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as empty.
inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `root` by its path relative to it, with its bytes.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Tree(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.emplace_back(std::filesystem::relative(e.path(), root).string(), ReadAll(e.path()));
  // Directory iteration has no fixed order; sorted lists can be compared.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace asset_test
