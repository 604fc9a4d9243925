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

// The bounds of the numeric options stand in main's numbers table and the --quick values in its
// argument loop, so a change there has to be made in this text too.
const char kHelp[] =
    "usage: game_server --script FILE [--port N] [--log FILE]\n"
    "       game_server --table FILE [table options] [--port N] [--log FILE]\n"
    "\n"
    "A scripted game server on 127.0.0.1 for testing the client. It listens on\n"
    "the port (0 or none: a free one), prints \"listen 127.0.0.1:PORT\" and one\n"
    "line for every message received, refused or sent, and runs the script's\n"
    "steps against the first client. It ends when the script has run and the\n"
    "client has closed, with status 0, or 1 when a step failed.\n"
    "\n"
    "Scripts: see tools/game_server/script.h and tools/game_server/scripts/.\n"
    "Table mode: hands on the rule model, the client at its chair and robots at\n"
    "the others (tools/game_server/table_file.h, tools/game_server/tables/).\n"
    "  --script FILE   the steps to run\n"
    "  --table FILE    run a table instead of a script\n"
    "  --echo          send the mover the notifications of his own moves\n"
    "  --auto-start    start hands without waiting for the client's start\n"
    "  --hands N       end after N hands (0: no end)\n"
    "  --seed N        the deals' and robots' seed (0: from the time)\n"
    "  --discard-seconds N  --claim-seconds N  the clocks (15 and 8)\n"
    "  --opening-pause MS   between a result and the next hand (3000)\n"
    "  --think MS      a robot's delay before it acts (700)\n"
    "  --deal MS       the client's opening (dice, deal, flowers) before the\n"
    "                  banker's turn (7000; 0 for a client without one)\n"
    "  --quick         discard 2 s, claim 1 s, no opening pause, think 100 ms\n"
    "  --hand-lines    log the client's hand before each notification to it,\n"
    "                  and every hand at a hand's end\n"
    "  --port N        the port to listen on\n"
    "  --log FILE      also append the lines to FILE\n"
    "  --check         parse the script, report and exit\n"
    "  --help          this text\n";

// This is the type the language lets a signal handler write while the main thread reads it.
volatile std::sig_atomic_t g_stop = 0;

// Sets a flag and nothing more, because printing, locking or closing sockets is not allowed in a
// handler. The loop at the end of main polls the flag and shuts down in ordinary code.
void OnSignal(int) { g_stop = 1; }

// Takes a whole decimal number within the inclusive bounds. "12x" fails because strtol stops at
// the x, and a failing call leaves *out as it was.
bool ReadInt(const std::string& v, long low, long high, int* out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // The empty check is needed: strtol on an empty string returns 0 with end at the terminator,
  // which would otherwise pass as a zero.
  if (v.empty() || *end || n < low || n > high) return false;
  *out = static_cast<int>(n);
  return true;
}

}  // namespace

// Exit status 2 means the run never began (bad arguments, file, log or port), 1 that the run
// failed or was cut short, 0 that it went through.
int main(int argc, char** argv) {
  std::string script;
  std::string table;
  std::string logPath;
  int port = 0;
  bool checkOnly = false;
  game_server::TableSettings settings;
  int seed = 0;
  // Options apply from left to right and later ones win: "--think 500 --quick" ends with 100 ms,
  // "--quick --think 500" with 500.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // One row per option that takes a number, with its target and inclusive bounds. A new numeric
    // option needs a row here and no branch below.
    struct Number {
      const char* name;
      int* target;
      long low, high;
    } numbers[] = {{"--port", &port, 0, 65535},
                   {"--hands", &settings.hands, 0, 1000000},
                   {"--seed", &seed, 0, 2147483647},
                   {"--discard-seconds", &settings.discardSeconds, 1, 600},
                   {"--claim-seconds", &settings.claimSeconds, 1, 600},
                   {"--opening-pause", &settings.openingPauseMs, 0, 600000},
                   {"--think", &settings.thinkMs, 0, 60000},
                   {"--deal", &settings.dealMs, 0, 60000}};
    const Number* number = nullptr;
    for (const Number& n : numbers)
      if (a == n.name) number = &n;
    if (a == "--check") {
      checkOnly = true;
    } else if (a == "--echo") {
      settings.echo = true;
    } else if (a == "--auto-start") {
      settings.autoStart = true;
    } else if (a == "--hand-lines") {
      settings.handLines = true;
    } else if (a == "--quick") {
      settings.discardSeconds = 2;
      settings.claimSeconds = 1;
      settings.openingPauseMs = 0;
      settings.thinkMs = 100;
    } else if ((a == "--script" || a == "--table" || a == "--log") && i + 1 < argc) {
      (a == "--script" ? script : a == "--table" ? table : logPath) = argv[++i];
    } else if (number && i + 1 < argc) {
      // The increment consumes the value, so argv[i] in the message below is the value and a is
      // still the option's name.
      if (!ReadInt(argv[++i], number->low, number->high, number->target)) {
        std::fprintf(stderr, "game_server: bad value for %s: %s\n", a.c_str(), argv[i]);
        return 2;
      }
    } else {
      // An option that needs a value but stands last on the command line also ends here, since the
      // branches above require a following argument.
      std::fprintf(stderr, "game_server: unknown argument %s (try --help)\n", a.c_str());
      return 2;
    }
  }
  // The two are equal when both files are given or neither is, and both cases are refused.
  if (script.empty() == table.empty()) {
    std::fputs("game_server: one of --script and --table is required (try --help)\n", stderr);
    return 2;
  }
  settings.seed = static_cast<unsigned>(seed);
  // The network library's own log stays in memory: no file beside the program.
  VekLogInit("GameServer", VEK_LOG_CRLF);

  game_server::GameServer server;
  std::string error;
  const std::string& file = table.empty() ? script : table;
  game_server::TableConfig config;
  // A script is loaded into the server at once, while a table file only fills config, which
  // reaches the server after the --check exit.
  if (table.empty() ? !server.LoadFile(script, &error) : !game_server::LoadTableFile(table, &config, &error)) {
    std::fprintf(stderr, "game_server: %s: %s\n", file.c_str(), error.c_str());
    return 2;
  }
  // Works for a table file as well as a script, and returns before a log file is created or a port
  // is bound.
  if (checkOnly) {
    std::printf("%s: ok\n", file.c_str());
    return 0;
  }
  if (!table.empty()) server.LoadTable(config, settings);
  std::ofstream log;
  if (!logPath.empty()) {
    log.open(logPath, std::ios::app);
    if (!log) {
      std::fprintf(stderr, "game_server: cannot write %s\n", logPath.c_str());
      return 2;
    }
  }
  // The sink is set before Start so that the "listen" line passes through it. The flush matters
  // when stdout is a pipe: GameServerProcess blocks on that first line, which would otherwise sit
  // in the buffer.
  server.SetSink([&log](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // Without --log the stream was never opened. Its first write fails and sets the error state,
    // and this test then skips the later ones.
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
  // Read before Stop ends the run. A signal that arrives before the script has finished therefore
  // gives status 1.
  const bool failed = !server.Finished() || server.Failed();
  server.Stop();
  return failed ? 1 : 0;
}
