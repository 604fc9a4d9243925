// game_server: the scripted test game server as a program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "net/vek_log.h"
#include "tools/game_server/game_server.h"

namespace {

const char kHelp[] =
    "usage: game_server --script FILE [--port N] [--log FILE]\n"
    "\n"
    "A scripted game server on 127.0.0.1 for testing the client. It listens on\n"
    "the port (0 or none: a free one), prints \"listen 127.0.0.1:PORT\" and one\n"
    "line for every message received, refused or sent, and runs the script's\n"
    "steps against the first client. It ends when the script has run and the\n"
    "client has closed, with status 0, or 1 when a step failed.\n"
    "\n"
    "Scripts: see tools/game_server/script.h and tools/game_server/scripts/.\n"
    "  --script FILE   the steps to run (required)\n"
    "  --port N        the port to listen on\n"
    "  --log FILE      also append the lines to FILE\n"
    "  --check         parse the script, report and exit\n"
    "  --help          this text\n";

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  std::string logPath;
  int port = 0;
  bool checkOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--check") {
      checkOnly = true;
    } else if ((a == "--script" || a == "--port" || a == "--log") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--script") {
        script = v;
      } else if (a == "--log") {
        logPath = v;
      } else {
        char* end = nullptr;
        const long p = std::strtol(v.c_str(), &end, 10);
        if (*end || p < 0 || p > 65535) {
          std::fprintf(stderr, "game_server: bad port %s\n", v.c_str());
          return 2;
        }
        port = static_cast<int>(p);
      }
    } else {
      std::fprintf(stderr, "game_server: unknown argument %s (try --help)\n", a.c_str());
      return 2;
    }
  }
  if (script.empty()) {
    std::fputs("game_server: --script is required (try --help)\n", stderr);
    return 2;
  }
  // The network library's own log stays in memory: no file beside the program.
  VekLogInit("GameServer", VEK_LOG_CRLF);

  game_server::GameServer server;
  std::string error;
  if (!server.LoadFile(script, &error)) {
    std::fprintf(stderr, "game_server: %s: %s\n", script.c_str(), error.c_str());
    return 2;
  }
  if (checkOnly) {
    std::printf("%s: ok\n", script.c_str());
    return 0;
  }
  std::ofstream log;
  if (!logPath.empty()) {
    log.open(logPath, std::ios::app);
    if (!log) {
      std::fprintf(stderr, "game_server: cannot write %s\n", logPath.c_str());
      return 2;
    }
  }
  server.SetSink([&log](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (log) log << line << '\n' << std::flush;
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!server.Start(port)) {
    std::fprintf(stderr, "game_server: cannot listen on 127.0.0.1:%d\n", port);
    return 2;
  }
  // The script's end is not the program's: late messages are still logged
  // until the client closes.
  while (!g_stop && !server.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool failed = !server.Finished() || server.Failed();
  server.Stop();
  return failed ? 1 : 0;
}
