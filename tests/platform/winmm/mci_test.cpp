// MCI string commands on the recording sink: music lasts its length on the
// manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"
#include "tests/platform/winmm/fixtures.h"

namespace {

namespace snd = platform::sound;

class Mci : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(snd::testing::UseRecordingSink());
    snd::testing::Reset();
    platform::clock::SetManual(0);
    dir_.MakeDir("Sound");
    dir_.MakeDir("Sound/Style One");
    ASSERT_TRUE(dir_.Write("Sound/Style One/default.wav", snd::MakeToneWav(8000, 1, 8, 1500)));
    ASSERT_TRUE(dir_.Write("Sound/Style One/default.mp3", winmm_test::SilentMp3(38)));  // 992.65 ms
    ASSERT_TRUE(dir_.Write("Sound/Style One/notes.txt", {'h', 'e', 'l', 'l', 'o'}));
    wav_ = dir_.Win("Sound/Style One/default.wav");
    mp3_ = dir_.Win("Sound/Style One/default.mp3");
  }
  void TearDown() override {
    snd::testing::Reset();
    platform::clock::SetReal();
  }

  // Sends a command as the music player does (answer buffer of 260 bytes).
  MCIERROR Send(const std::string& cmd) {
    answer_[0] = 'x';
    return mciSendStringA(cmd.c_str(), answer_, sizeof answer_, nullptr);
  }
  std::string Mode(const std::string& dev) {
    EXPECT_EQ(Send("status " + dev + " mode"), 0u);
    return answer_;
  }

  winmm_test::TempDir dir_;
  std::string wav_, mp3_;
  char answer_[260];
};

TEST_F(Mci, PlaysOnceToTheEndAndAgainAfterASeek) {
  ASSERT_EQ(Send("open " + wav_), 0u);
  EXPECT_EQ(Send("status " + wav_ + " length"), 0u);
  EXPECT_STREQ(answer_, "1500");
  EXPECT_EQ(Mode(wav_), "stopped");

  EXPECT_EQ(Send("play " + wav_), 0u);
  EXPECT_STREQ(answer_, "");
  EXPECT_EQ(Mode(wav_), "playing");
  platform::clock::Advance(1499);
  EXPECT_EQ(Mode(wav_), "playing");
  platform::clock::Advance(1);
  EXPECT_EQ(Mode(wav_), "stopped");

  // At the end a play has nothing left; a seek to the start makes it play again.
  EXPECT_EQ(Send("play " + wav_), 0u);
  EXPECT_EQ(Mode(wav_), "stopped");
  EXPECT_EQ(Send("seek " + wav_ + " to start"), 0u);
  EXPECT_EQ(Mode(wav_), "stopped");
  EXPECT_EQ(Send("play " + wav_), 0u);
  EXPECT_EQ(Mode(wav_), "playing");

  // A seek while it plays stops it.
  platform::clock::Advance(300);
  EXPECT_EQ(Send("seek " + wav_ + " to start"), 0u);
  EXPECT_EQ(Mode(wav_), "stopped");
  EXPECT_EQ(Send("play " + wav_), 0u);
  platform::clock::Advance(1499);
  EXPECT_EQ(Mode(wav_), "playing");  // from the start again, not from 300

  EXPECT_EQ(Send("close " + wav_), 0u);
  EXPECT_EQ(Send("status " + wav_ + " mode"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_STREQ(answer_, "");
}

TEST_F(Mci, Mp3Length) {
  ASSERT_EQ(Send("open " + mp3_), 0u);
  EXPECT_EQ(Send("status " + mp3_ + " length"), 0u);
  EXPECT_STREQ(answer_, "993");
  EXPECT_EQ(Send("play " + mp3_), 0u);
  platform::clock::Advance(992);
  EXPECT_EQ(Mode(mp3_), "playing");
  platform::clock::Advance(1);
  EXPECT_EQ(Mode(mp3_), "stopped");
}

TEST_F(Mci, DeviceNamesAndPaths) {
  // The device is the whole path, blanks included; names match ignoring case;
  // the path goes through the path mapper (other case, doubled separators).
  std::string other = dir_.Win("sound//STYLE ONE/DEFAULT.WAV");
  ASSERT_EQ(Send("OPEN " + other), 0u);
  int id = std::atoi(answer_);  // the device id
  EXPECT_GT(id, 0);
  EXPECT_EQ(Send("status " + other + " LENGTH"), 0u);
  EXPECT_STREQ(answer_, "1500");
  std::string upper = other;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  EXPECT_EQ(Send("Play " + upper), 0u);
  EXPECT_EQ(Mode("\"" + other + "\""), "playing");
  EXPECT_EQ(Send("close " + other), 0u);
  // Another device gets the next id.
  EXPECT_EQ(Send("open " + mp3_), 0u);
  EXPECT_EQ(std::atoi(answer_), id + 1);
}

TEST_F(Mci, Errors) {
  ASSERT_EQ(Send("open " + wav_), 0u);
  struct Case {
    std::string cmd;
    MCIERROR want;
  } cases[] = {
      {"", MCIERR_MISSING_COMMAND_STRING},
      {"   ", MCIERR_MISSING_COMMAND_STRING},
      {"open", MCIERR_MISSING_DEVICE_NAME},
      {"open " + wav_, MCIERR_DEVICE_OPEN},
      {"open " + dir_.Win("Sound/Style One/missing.mp3"), MCIERR_FILE_NOT_FOUND},
      {"open " + dir_.Win("Sound/Style One"), MCIERR_FILE_NOT_FOUND},
      {"open " + dir_.Win("Sound/Style One/notes.txt"), MCIERR_INVALID_FILE},
      {"status " + mp3_ + " mode", MCIERR_INVALID_DEVICE_NAME},  // not open: quietly refused
      {"play " + mp3_, MCIERR_INVALID_DEVICE_NAME},
      {"close " + mp3_, MCIERR_INVALID_DEVICE_NAME},
      {"status " + wav_ + " position", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status " + wav_, MCIERR_UNRECOGNIZED_KEYWORD},
      {"seek " + wav_, MCIERR_UNRECOGNIZED_KEYWORD},
      {"seek " + wav_ + " to end", MCIERR_UNRECOGNIZED_KEYWORD},
      {"pause " + wav_, MCIERR_UNRECOGNIZED_COMMAND},
      {"play", MCIERR_MISSING_DEVICE_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(Send(c.cmd), c.want);
    EXPECT_STREQ(answer_, "");
  }
  EXPECT_EQ(mciSendStringA(nullptr, answer_, sizeof answer_, nullptr), MCIERR_MISSING_COMMAND_STRING);
  // The device still works after all that.
  EXPECT_EQ(Send("status " + wav_ + " length"), 0u);
  EXPECT_STREQ(answer_, "1500");
}

TEST_F(Mci, AnswerBuffer) {
  ASSERT_EQ(Send("open " + wav_), 0u);
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(mciSendStringA(("status " + wav_ + " length").c_str(), small, sizeof small, nullptr),
            MCIERR_PARAM_OVERFLOW);
  EXPECT_STREQ(small, "15");
  EXPECT_EQ(mciSendStringA(("status " + wav_ + " mode").c_str(), nullptr, 0, nullptr), 0u);
}

TEST_F(Mci, OneMusicSoundsAtATime) {
  ASSERT_EQ(Send("open " + wav_), 0u);
  ASSERT_EQ(Send("open " + mp3_), 0u);
  EXPECT_EQ(Send("play " + wav_), 0u);
  platform::clock::Advance(500);
  EXPECT_EQ(Send("play " + mp3_), 0u);  // halts the WAV at 500 ms
  EXPECT_EQ(Mode(wav_), "stopped");
  EXPECT_EQ(Mode(mp3_), "playing");
  EXPECT_EQ(Send("close " + mp3_), 0u);
  // Play goes on from the current position: 1000 ms are left.
  EXPECT_EQ(Send("play " + wav_), 0u);
  platform::clock::Advance(999);
  EXPECT_EQ(Mode(wav_), "playing");
  platform::clock::Advance(1);
  EXPECT_EQ(Mode(wav_), "stopped");
}

TEST_F(Mci, CommandsAndAnswersAreRecorded) {
  Send("open " + wav_);
  Send("status " + wav_ + " length");
  Send("status " + mp3_ + " mode");
  auto log = snd::testing::MciCommands();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].command, "status " + wav_ + " length");
  EXPECT_EQ(log[1].answer, "1500");
  EXPECT_EQ(log[1].result, 0u);
  EXPECT_EQ(log[2].result, MCIERR_INVALID_DEVICE_NAME);
}

// The music player's loop as the engine runs it: after the end it sees
// "stopped", seeks to the start and plays again.
TEST_F(Mci, LoopingPlayerRestartsOnStopped) {
  ASSERT_EQ(Send("open " + wav_), 0u);
  ASSERT_EQ(Send("play " + wav_), 0u);
  int restarts = 0;
  for (int tick = 0; tick < 40; ++tick) {  // 40 checks 100 ms apart: 4 s
    platform::clock::Advance(100);
    if (Mode(wav_) == "stopped") {
      ++restarts;
      ASSERT_EQ(Send("seek " + wav_ + " to start"), 0u);
      ASSERT_EQ(Send("play " + wav_), 0u);
    }
  }
  EXPECT_EQ(restarts, 2);  // at 1.5 s and 3.0 s
}

}  // namespace
