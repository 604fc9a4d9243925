// The sounds: the built-in WAVs are the builder's, 16-bit PCM and audible;
// every seat folder speaks every name; each style's music plays through MCI;
// runs repeat byte for byte; a missing program stops the step before it
// writes anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/kernel/file.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/resource.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"
#include "tests/tools/asset_builder/fixtures.h"
#include "tools/asset_builder/inventory.h"
#include "tools/asset_builder/sounds.h"

namespace {

namespace fs = std::filesystem;
namespace snd = platform::sound;

// 16-bit mono PCM whose loudest sample is well above silence.
void ExpectAudible(const std::vector<uint8_t>& bytes, uint32_t minMs) {
  snd::Wav wav;
  // The assertion leaves only this helper, so after a WAV that does not parse the caller still
  // goes on to its next one.
  ASSERT_EQ(snd::ParseWav(bytes.data(), bytes.size(), &wav), snd::WavError::None);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_GE(wav.DurationMs(), minMs);
  int peak = 0;
  // Samples are little-endian pairs: bytes 18 FC join to 0xFC18, which the cast to int16_t turns
  // into -1000, a loudness of 1000. The bound on i + 1 skips an odd last byte, and abs works on
  // int, so -32768 gives 32768 without overflow.
  for (size_t i = 0; i + 1 < wav.pcmBytes; i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(wav.pcm[i] | (wav.pcm[i + 1] << 8))));
  EXPECT_GT(peak, 3000);
}

TEST(AssetSounds, BuiltInWavsAreTheBuildersAndAudible) {
  const auto wavs = assets::EffectWavs();
  // The two id ranges below hold 16 and 9 numbers, together the 25 wanted here, so an added effect
  // means changing both this count and a range.
  ASSERT_EQ(wavs.size(), 25u);
  for (const auto& [id, bytes] : wavs) {
    SCOPED_TRACE(id);
    EXPECT_TRUE((id >= 29000 && id <= 29015) || (id >= 29100 && id <= 29108));
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(id), "sound");
    ASSERT_NE(r, nullptr);
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
    // The linked resource must equal the builder's bytes, so a program carrying older WAVs fails
    // here before loudness is looked at.
    ASSERT_EQ(std::vector<uint8_t>(p, p + SizeofResource(nullptr, r)), bytes);
    ExpectAudible(bytes, 25);
  }
}

// The tree the build made (the `assets` target).
class AssetVoices : public ::testing::Test {
 protected:
  static std::string Root() { return MJ_ASSETS_DIR; }
  static std::string Sound() { return Root() + "/game/sound/"; }
};

TEST_F(AssetVoices, EverySeatFolderSpeaksEveryName) {
  bool kinds[2] = {false, false};
  for (const assets::VoiceFolder& v : assets::VoiceFolders()) {
    // This must stop the test, because the digit becomes the index into kinds: a name starting
    // with 'a' would give 49, far outside the two entries.
    ASSERT_TRUE(v.name[0] == '0' || v.name[0] == '1') << v.name;
    kinds[v.name[0] - '0'] = true;
    for (const assets::Phrase& p : assets::VoicePhrases()) {
      SCOPED_TRACE(std::string(v.name) + "/" + p.file);
      ExpectAudible(asset_test::ReadAll(Sound() + v.name + "/" + p.file), 100);
    }
  }
  EXPECT_TRUE(kinds[0] && kinds[1]);
  // The names the table plays: claims and every tile number.
  std::set<std::string> files;
  for (const assets::Phrase& p : assets::VoicePhrases()) files.insert(p.file);
  for (const char* claim : {"peng0", "peng1", "gang0", "gang1", "gang2", "chi0", "chi1", "hu0", "hu1", "hua0", "hua1"})
    EXPECT_TRUE(files.count(std::string(claim) + ".wav")) << claim;
  // File numbers are suit * 10 + rank: 1-9, 11-19 and 21-29 for suits 0 to 2, 31-37 for suit 3,
  // 41-48 and 51-58 for suits 4 and 5, which makes 50 files.
  for (int suit = 0; suit <= 5; ++suit)
    for (int rank = 1; rank <= (suit < 3 ? 9 : suit == 3 ? 7 : 8); ++rank)
      EXPECT_TRUE(files.count(std::to_string(suit * 10 + rank) + ".wav")) << suit * 10 + rank;
}

TEST_F(AssetVoices, TheVoiceFoldersListUnderEitherSpelling) {
  // One folder serves "Sound\" (listed) and "sound\" (played).
  for (const char* spelling : {"Sound", "sound"}) {
    SCOPED_TRACE(spelling);
    const std::string pattern = platform::Utf8ToGbk(Root()) + "\\game\\" + spelling + "\\*.*";
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::set<std::string> folders;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
        folders.insert(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // Comparing whole sets makes an unexpected folder fail as well as a missing one.
    std::set<std::string> want(assets::TableStyles().begin(), assets::TableStyles().end());
    for (const assets::VoiceFolder& v : assets::VoiceFolders()) want.insert(v.name);
    EXPECT_EQ(folders, want);
  }
}

TEST_F(AssetVoices, EachStylesMusicPlaysThroughMci) {
  ASSERT_TRUE(snd::testing::UseRecordingSink());
  for (const std::string& style : assets::TableStyles()) {
    SCOPED_TRACE(style);
    const std::string path = platform::Utf8ToGbk(Sound() + style + "/default.mp3");
    char answer[260] = {};
    // mciSendStringA gives 0 on success. The file is opened without an alias, so the path itself
    // names it in the status and close commands.
    ASSERT_EQ(mciSendStringA(("open " + path).c_str(), answer, sizeof answer, nullptr), 0u);
    ASSERT_EQ(mciSendStringA(("status " + path + " length").c_str(), answer, sizeof answer, nullptr), 0u);
    // The length comes back as text in milliseconds, so this asks for more than five seconds; text
    // that is no number turns into 0 and fails.
    EXPECT_GT(std::atoi(answer), 5000);
    EXPECT_EQ(mciSendStringA(("close " + path).c_str(), answer, sizeof answer, nullptr), 0u);
  }
  snd::testing::Reset();
}

// Two runs side by side: the build's own tree was made under whatever else the
// build ran, and espeak-ng once varied a voice by a sample's last bit there.
TEST_F(AssetVoices, ASecondRunGivesTheSameBytes) {
  asset_test::ScratchDir once, again;
  std::string error;
  ASSERT_TRUE(assets::BuildSounds(once.Path(), &error)) << error;
  ASSERT_TRUE(assets::BuildSounds(again.Path(), &error)) << error;
  const auto first = asset_test::Tree(once.Path() + "/game/sound"),
             second = asset_test::Tree(again.Path() + "/game/sound");
  // The build's own tree is held only to the same number of files; contents are compared between
  // the two fresh runs.
  EXPECT_EQ(first.size(), asset_test::Tree(Sound()).size());
  // A difference must stop the test here, since the loop indexes second by the size of first.
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].first, second[i].first);
    EXPECT_TRUE(first[i].second == second[i].second) << first[i].first;
  }
  EXPECT_FALSE(fs::exists(again.Path() + "/.sounds-new"));
}

// PATH is the process's: each case sets it and puts it back.
class PathOverride {
 public:
  // The old value is copied before setenv, which may overwrite the text getenv points to. An unset
  // PATH is kept as an empty string.
  explicit PathOverride(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(AssetSoundsMissing, AMissingProgramIsNamedAndNothingIsWritten) {
  // Looked up while PATH is still the real one, because the lame case needs the program's location
  // for its link.
  const std::string espeak = assets::FindProgram("espeak-ng");
  ASSERT_FALSE(espeak.empty());
  // With an empty bin folder espeak-ng is missing; with only espeak-ng linked into it, lame is the
  // one that cannot be found.
  struct Case {
    const char* missing;
    bool withEspeak;
  } cases[] = {{"espeak-ng", false}, {"lame", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    asset_test::ScratchDir dir, bin;
    if (c.withEspeak) fs::create_symlink(espeak, bin.Path() + "/espeak-ng");
    // A file from an earlier run stands in the output tree, to show that a refused run leaves it
    // alone.
    fs::create_directories(dir.Path() + "/game/sound/0a");
    std::ofstream(dir.Path() + "/game/sound/0a/old.wav") << "old";
    std::string error;
    {
      // The inner block ends the override before the checks, so the next case starts from the
      // process's own PATH.
      PathOverride path(bin.Path());
      EXPECT_FALSE(assets::BuildSounds(dir.Path(), &error));
    }
    EXPECT_NE(error.find(std::string("package ") + c.missing), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(dir.Path() + "/game/sound/0a/old.wav"));
    // old.wav is the one entry allowed, so a half-written sound or a leftover temporary file fails
    // the test.
    EXPECT_EQ(asset_test::Tree(dir.Path()).size(), 1u);
  }
}

}  // namespace
