// The internet session against a real HTTP server on loopback: bodies read
// whole, error statuses as the server's text, failures as exceptions, the
// address kept as written, the size cap and the time limits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/mfc/internet.h"
#include "platform/mfc/internet_fetch.h"
#include "tests/platform/web/held_lookup.h"
#include "tests/platform/web/http_peer.h"

namespace {

struct Answer {
  std::string body;
  DWORD error = 0;  // m_dwError of the exception, 0 when none was thrown
};

// What the notice thread does: open, read in 1023-byte chunks, close.
Answer Download(const std::string& url) {
  Answer a;
  CInternetSession session(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS);
  try {
    CStdioFile* file = session.OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY);
    char buf[1024];
    UINT n;
    while ((n = file->Read(buf, 1023)) > 0) a.body.append(buf, n);
    file->Close();
    delete file;
  } catch (CInternetException* e) {
    a.error = e->m_dwError;
    e->Delete();
  }
  session.Close();
  return a;
}

class InternetTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::testing::SetFetchTimeouts({}); }
  webtest::HttpPeer peer;
};

TEST_F(InternetTest, NoticeBodyIsReadWholeAndTheDoubleSlashReachesTheServer) {
  ASSERT_GT(peer.port(), 0);
  Answer a = Download(peer.Url("//notify/game/7.txt"));
  EXPECT_EQ(a.error, 0u);
  EXPECT_EQ(a.body, "<notify>//notify/game/7.txt");  // the server echoes the path it got
  // Dot segments stay too.
  EXPECT_EQ(Download(peer.Url("/echo/../x")).body, "<notify>/echo/../x");
}

TEST_F(InternetTest, LongBodyComesInChunksAndWhole) {
  std::string text(5000, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  peer.Put("long.txt", text);
  Answer a = Download(peer.Url("/long.txt"));
  EXPECT_EQ(a.error, 0u);
  EXPECT_EQ(a.body, text);
}

TEST_F(InternetTest, ErrorStatusesReadAsTheServersBody) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/missing.txt", "<html><body style=\"background:#0000ff\">not found</body></html>"},
      {"/status/500", "status 500"},
      {"/status/503/busy", "busy"},
  };
  for (const Case& c : cases) {
    Answer a = Download(peer.Url(c.path));
    EXPECT_EQ(a.error, 0u) << c.path;
    EXPECT_EQ(a.body, c.body) << c.path;
  }
}

TEST_F(InternetTest, FailuresThrowInternetExceptions) {
  // A bound port that does not listen refuses connections.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/notify/game/1.txt";

  struct Case {
    std::string url;
    DWORD error;
  } cases[] = {
      {refused, ERROR_INTERNET_CANNOT_CONNECT},
      {"ftp://127.0.0.1/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"", ERROR_INTERNET_INVALID_URL},
  };
  for (const Case& c : cases) {
    Answer a = Download(c.url);
    EXPECT_EQ(a.error, c.error) << c.url;
    EXPECT_EQ(a.body, "") << c.url;
  }
  close(s);
}

TEST_F(InternetTest, HugeAnswerIsStoppedAtTheCap) {
  Answer a = Download(peer.Url("/huge"));
  EXPECT_EQ(a.error, ERROR_INTERNET_CONNECTION_ABORTED);
  EXPECT_EQ(a.body, "");
}

TEST_F(InternetTest, SilentOrEndlessServersTimeOut) {
  platform::testing::SetFetchTimeouts({2000, 300, 1500});
  for (const char* path : {"/silent", "/trickle"}) {
    Answer a = Download(peer.Url(path));
    EXPECT_EQ(a.error, ERROR_INTERNET_TIMEOUT) << path;
    EXPECT_EQ(a.body, "") << path;
  }
}

// A download that ends while its name lookup still waits, given up by the
// session's Close from another thread or by its own connect time, never
// waits for the resolver (which may take minutes).
TEST_F(InternetTest, AnEndedDownloadDoesNotWaitForItsNameLookup) {
  struct Case {
    const char* what;
    bool closeSession;
    DWORD error;
  } cases[] = {
      {"closed", true, ERROR_INTERNET_OPERATION_CANCELLED},
      {"out of connect time", false, ERROR_INTERNET_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::SetFetchTimeouts({c.closeSession ? 600000 : 300, 600000, 600000});
    heldlookup::Hold("notice.held-lookup.test");
    CInternetSession session(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS);
    DWORD error = 0;
    std::thread download([&] {
      try {
        delete session.OpenURL("http://notice.held-lookup.test/notify/game/7.txt", 1, INTERNET_FLAG_TRANSFER_BINARY);
      } catch (CInternetException* e) {
        error = e->m_dwError;
        e->Delete();
      }
    });
    const bool started = heldlookup::AwaitWaiting();
    if (c.closeSession) session.Close();
    download.join();
    const bool stillWaiting = heldlookup::Waiting();
    heldlookup::Release();
    ASSERT_TRUE(started);
    EXPECT_TRUE(stillWaiting) << "the download waited for the name lookup";
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(InternetTest, DownloadsRunOnAnyThread) {
  Answer results[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i)
    threads[i] = std::thread([&, i] { results[i] = Download(peer.Url("/notify/game/" + std::to_string(i) + ".txt")); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i].body, "<notify>/notify/game/" + std::to_string(i) + ".txt");
}

}  // namespace
