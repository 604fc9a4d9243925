// The committed fuzz seeds are what the tests' builders make: a test hands its seeds here, which
// compares them with the files under root, or writes the files anew when MJ_WRITE_FUZZ_SEEDS is set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace test_seeds {

inline void CheckSeeds(const std::filesystem::path& root, const std::map<std::string, std::vector<uint8_t>>& seeds) {
  const bool write = std::getenv("MJ_WRITE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : seeds) {
    const std::filesystem::path path = root / name;
    if (write) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: run the test with MJ_WRITE_FUZZ_SEEDS=1";
    const std::vector<uint8_t> held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(held == bytes) << path << " is stale: run the test with MJ_WRITE_FUZZ_SEEDS=1";
  }
}

}  // namespace test_seeds
