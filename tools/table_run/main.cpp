// table_run: the client at a table of robots, as three processes (the game
// server, the fake lobby and the client it starts); `./dev run` runs it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/gbk.h"
#include "tools/table_run/table_run.h"

namespace {

const char kHelp[] =
    "usage: table_run --build DIR --table FILE [options]\n"
    "\n"
    "Starts the game server in table mode on a free loopback port, a loopback\n"
    "web server for the advert page and the fake lobby, which starts the client.\n"
    "Both are placed in the build's asset tree, the client in assets/game and\n"
    "the lobby in assets/lobby beside the emoticons and portraits the client\n"
    "reads from the lobby's folder. Prints the lobby's lines as they come,\n"
    "then the server's and the client's logs; ends with status 0 when the\n"
    "lobby and the client (and, with --hands, the server) ended with 0 or\n"
    "the --seconds bound stopped the client.\n"
    "  --build DIR     the build folder (build/asan): programs and assets\n"
    "  --table FILE    the table file the server and the lobby read\n"
    "  --headless      the client without a display\n"
    "  --hands N       the server ends after N hands, the client and lobby then (0: when the client closes)\n"
    "  --seconds N     the lobby stops the client after N seconds (0: no bound)\n"
    "  --advert DIR    the advert page's folder (none: no advert server)\n"
    "  --seed N        the server's seed\n"
    "  --help          this text\n";

}  // namespace

// Exit status 2 means a bad command line, 1 a run that did not start or ended badly. Nothing is
// started until the arguments have been checked.
int main(int argc, char** argv) {
  table_run::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last fails the branches that ask for more, so it is
    // reported as unknown: a trailing --table gives "unknown argument --table".
    const bool more = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (more && (a == "--build" || a == "--table" || a == "--advert")) {
      (a == "--build" ? o.buildDir : a == "--table" ? o.tableFile : o.advertDir) = argv[++i];
    } else if (more && (a == "--hands" || a == "--seconds")) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      // *end catches trailing text such as 5x, and a number too long for strtol comes back as the
      // largest or smallest long and fails the range. The upper bound also keeps the cast to int
      // exact.
      if (*end || n < 0 || n > 1000000) {
        std::fprintf(stderr, "table_run: bad number for %s\n", a.c_str());
        return 2;
      }
      (a == "--hands" ? o.hands : o.seconds) = static_cast<int>(n);
    } else if (more && a == "--seed") {
      // The seed goes on to the server as text; its value isn't checked here.
      o.serverArgs.insert(o.serverArgs.end(), {"--seed", argv[++i]});
    } else {
      std::fprintf(stderr, "table_run: unknown argument %s (try --help)\n", a.c_str());
      return 2;
    }
  }
  if (o.buildDir.empty() || o.tableFile.empty()) {
    std::fputs("table_run: --build and --table are required (try --help)\n", stderr);
    return 2;
  }
  o.echo = true;
  table_run::Run run;
  std::string error;
  if (!run.Start(o, &error)) {
    std::fprintf(stderr, "table_run: %s\n", error.c_str());
    return 1;
  }
  std::printf("== game server on 127.0.0.1:%d\n", run.Port());
  // Flushed so the line shows at once when the output goes to a pipe or file.
  std::fflush(stdout);
  // No bound of its own: the lobby's --seconds bounds an interactive run.
  const auto until = table_run::Clock::now() + std::chrono::hours(24 * 365);
  // The 60 seconds matter just with --hands: the lobby gets that long after the server's end
  // before it is told to quit.
  const table_run::Outcome out = run.Finish(std::chrono::seconds(60), until);
  std::printf("== game server (status %d)\n", out.server);
  for (const std::string& line : run.Server().Lines()) std::printf("%s\n", line.c_str());
  std::printf("== lobby status %d, client status %d\n== client log\n", out.lobby, out.client);
  const std::string log = table_run::ClientLog(run.ProgramDir());
  std::fputs(log.empty() ? "(no log)\n" : platform::GbkToUtf8(log).c_str(), stdout);
  // A client stopped by the lobby's --seconds bound ended as asked.
  const bool bounded = run.Lobby().WaitForLine("time is up", table_run::Clock::now());
  // Without --hands the server is stopped once the lobby has ended, so its status is left out.
  // With --seconds 30 and a client stopped by the lobby, out.client is -1 but bounded is true, and
  // a lobby status of 0 makes the result 0.
  return (o.hands == 0 || out.server == 0) && out.lobby == 0 && (out.client == 0 || bounded) ? 0 : 1;
}
