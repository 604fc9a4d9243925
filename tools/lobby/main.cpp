// The fake lobby: a window on the platform layer that starts the client with
// the lobby's command line and talks to it as the lobby does. One line per
// message on standard output.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "client/app/lobby_records.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/lobby/lobby.h"

namespace {

constexpr UINT WM_LOBBY_COMMAND = WM_APP + 1;  // wParam: std::string*, owned by the receiver
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT_PTR kDeadlineTimer = 2;

// Filled by ParseArgs before the window exists and only read afterwards.
lobby::Options g_opts;
// The process handle stays null until CreateProcessA succeeds; AwaitClient and StopClient test it
// for that reason.
PROCESS_INFORMATION g_client = {};
// Null until the client names its window with WM_HALL_GAMEWND; until then SendCopy reports the
// message as skipped.
HWND g_clientWnd = nullptr;
bool g_exitSent = false;
bool g_vanish = false;  // the window went by "vanish": the client is left to notice

// Flushes after each line so that a program reading this output through a pipe sees a message when
// it happens, not when the buffer fills.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Narrows the handle to 32 bits, the form in which it goes into the command line, the exit record
// and the log.
unsigned HandleNumber(HWND h) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)); }

// Encrypts the record and hands it to the client synchronously, so the payload may live on in this
// frame until the call returns. The size sent and logged is that of the encrypted payload, not of
// the record. The wait is limited to 5000 ms, so a hung client delays the lobby but cannot block
// it for ever; the client's own answer in result is not looked at.
void SendCopy(HWND self, ULONG_PTR kind, const void* record, size_t length, const char* what) {
  if (g_clientWnd == nullptr) {
    Say(std::string("send ") + what + " skipped: no client window yet");
    return;
  }
  std::vector<BYTE> payload = EncryptLobbyPayload(record, length);
  COPYDATASTRUCT cds{kind, static_cast<DWORD>(payload.size()), payload.data()};
  DWORD_PTR result = 0;
  LRESULT ok = SendMessageTimeoutA(g_clientWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                                   reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result);
  Say(std::string("send ") + what + " kind=" + std::to_string(kind) + " bytes=" + std::to_string(payload.size()) +
      (ok ? " delivered" : " not delivered"));
}

void SendSnapshot(HWND self) {
  std::vector<BYTE> snap = lobby::MakeSnapshot(g_opts);
  SendCopy(self, COPYDATA_TABLE_SNAPSHOT, snap.data(), snap.size(), "snapshot");
}

// User and chair are sent as given, without a check against the snapshot; the table number comes
// from the options.
void SendExit(HWND self, int user, int chair) {
  LobbyPlayerExit exit{static_cast<int32_t>(HandleNumber(self)), user, g_opts.table, chair};
  SendCopy(self, COPYDATA_PLAYER_EXIT, &exit, sizeof exit, "exit");
}

// The record carries the own user's chair whichever user it names, and its looker-on mark is set
// only for COPYDATA_LOOKON_ENTER.
void SendPlayer(HWND self, ULONG_PTR kind, int user, const char* what) {
  GamePlayerRecord r = lobby::MakePlayer(user, g_opts.chair, kind == COPYDATA_LOOKON_ENTER ? 1 : 0);
  SendCopy(self, kind, &r, sizeof r, what);
}

void RunCommand(HWND self, const std::string& line) {
  char word[32] = {};
  int a = 0, b = 0;
  // The count of converted items decides what may run: "exit 1000" gives 2, one short of the 3
  // that exit needs, and ends as an unknown command. A blank line leaves the command empty and
  // ends there too. The width 31 leaves room for the terminator in word.
  int n = std::sscanf(line.c_str(), "%31s %d %d", word, &a, &b);
  std::string cmd = n >= 1 ? word : "";
  if (cmd == "snapshot") SendSnapshot(self);
  else if (cmd == "lookon" && n >= 2) SendPlayer(self, COPYDATA_LOOKON_ENTER, a, "lookon");
  else if (cmd == "show" && n >= 2) SendPlayer(self, COPYDATA_SHOW_PLAYER, a, "show");
  else if (cmd == "exit" && n >= 3) SendExit(self, a, b);
  else if (cmd == "quit") DestroyWindow(self);
  else if (cmd == "vanish") {
    // As a lobby that crashed or was closed: the window goes, the client is not stopped.
    g_vanish = true;
    Say("vanishing");
    // The flag is already up when this ends the message loop, and main then waits for the client
    // before it stops it.
    DestroyWindow(self);
  }
  else Say("unknown command: " + line);
}

void OnCopyData(HWND self, HWND from, const COPYDATASTRUCT* cds) {
  bool status = cds->dwData == COPYDATA_GAME_STATUS || cds->dwData == COPYDATA_GAME_STATUS_LOST;
  // The length must match exactly before the copy below reads a whole block. Both status kinds
  // carry the same block, and it is read as it arrives, whereas SendCopy encrypts what goes out.
  if (!status || cds->cbData != sizeof(LobbyStatusBlock) || cds->lpData == nullptr) {
    Say("recv copydata kind=" + std::to_string(cds->dwData) + " bytes=" + std::to_string(cds->cbData) + " refused");
    return;
  }
  LobbyStatusBlock block;
  std::memcpy(&block, cds->lpData, sizeof block);
  Say(lobby::DescribeStatus(cds->dwData, block) + " from=" + std::to_string(HandleNumber(from)));
  if (g_opts.exitOnStatus && !g_exitSent && block.nGameWnd != 0) {
    // Raised before sending, so a status block handled while the send is still waiting would not
    // start a second exit.
    g_exitSent = true;
    // With the own chair 1, chair 0 leaves, which is user 1000 unless a table file names another;
    // with the own chair 0 it is chair 1.
    int chair = g_opts.chair == 0 ? 1 : 0;  // somebody else leaves
    SendExit(self, lobby::SeatedUser(g_opts, chair), chair);
  }
}

// After "vanish": the client's own end, reported, within `ms`; else it is stopped.
void AwaitClient(DWORD ms) {
  if (g_client.hProcess == nullptr) return;
  if (WaitForSingleObject(g_client.hProcess, ms) == WAIT_OBJECT_0) {
    DWORD status = 0;
    GetExitCodeProcess(g_client.hProcess, &status);
    Say("client ended status=" + std::to_string(status));
    return;
  }
  // Only reported here; the StopClient call that follows in main ends the process.
  Say("the client did not end by itself");
}

// A wait of 0 ms merely asks whether the process has ended, so a client that is already gone is
// left alone. SIGKILL gives the client no chance to clean up; the second wait allows up to 5
// seconds for its end to show.
void StopClient() {
  if (g_client.hProcess == nullptr) return;
  if (WaitForSingleObject(g_client.hProcess, 0) != WAIT_OBJECT_0) {
    Say("stopping the client");
    kill(static_cast<pid_t>(g_client.dwProcessId), SIGKILL);
    WaitForSingleObject(g_client.hProcess, 5000);
  }
}

LRESULT CALLBACK LobbyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COPYDATA: OnCopyData(h, reinterpret_cast<HWND>(w), reinterpret_cast<const COPYDATASTRUCT*>(l)); return 1;
    case WM_HALL_GAMEWND:
      // A later message of this kind replaces the handle and brings a fresh snapshot.
      g_clientWnd = reinterpret_cast<HWND>(w);
      Say("recv gamewnd wnd=" + std::to_string(HandleNumber(g_clientWnd)) + " table=" + std::to_string(l));
      SendSnapshot(h);
      return 1;
    case WM_HALL_USERNOTIFY:
      Say("recv usernotify wnd=" + std::to_string(w) + " value=" + std::to_string(l));
      return 0;
    case WM_PLAYER_DETAILS:
      Say("recv details wnd=" + std::to_string(w) + " user=" + std::to_string(l));
      SendPlayer(h, COPYDATA_SHOW_PLAYER, static_cast<int>(l), "show");
      return 0;
    case WM_LOBBY_COMMAND: {
      // The reader thread allocated this string and gave it up when posting, so it is freed here
      // once the command has run.
      auto* line = reinterpret_cast<std::string*>(w);
      RunCommand(h, *line);
      delete line;
      return 0;
    }
    case WM_TIMER:
      // Polled through the timer, as the end of a process sends no window message. Destroying the
      // window leads through WM_DESTROY to the end of the loop in main.
      if (w == kWatchTimer && WaitForSingleObject(g_client.hProcess, 0) == WAIT_OBJECT_0) {
        DWORD status = 0;
        GetExitCodeProcess(g_client.hProcess, &status);
        Say("client ended status=" + std::to_string(status));
        DestroyWindow(h);
      } else if (w == kDeadlineTimer) {
        Say("time is up");
        DestroyWindow(h);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

}  // namespace

// Returns 2 for bad arguments and 1 when the window or the client cannot be created. The window
// has to come first because its handle is part of the client's command line.
int main(int argc, char** argv) {
  std::string error;
  switch (lobby::ParseArgs(argc, argv, &g_opts, &error)) {
    case lobby::ParseResult::Help: std::fputs(lobby::Usage(), stdout); return 0;
    case lobby::ParseResult::Error: std::fprintf(stderr, "lobby: %s\n%s", error.c_str(), lobby::Usage()); return 2;
    case lobby::ParseResult::Run: break;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = LobbyProc;
  wc.lpszClassName = "MJ Fake Lobby";
  RegisterClassA(&wc);
  HWND self = CreateWindowExA(0, wc.lpszClassName, "游戏大厅", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
  if (self == nullptr) {
    std::fprintf(stderr, "lobby: no window\n");
    return 1;
  }
  Say("lobby window " + std::to_string(HandleNumber(self)));

  std::string cmd = lobby::MakeCommandLine(g_opts, HandleNumber(self));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  // The program path is passed on its own, so the command line holds nothing but the quoted
  // fields. It is passed as a writable buffer, which is why cmd is not const.
  if (!CreateProcessA(g_opts.client.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &g_client)) {
    std::fprintf(stderr, "lobby: cannot start %s\n", g_opts.client.c_str());
    return 1;
  }
  Say("start " + platform::GbkToUtf8(cmd));
  Say("client pid=" + std::to_string(g_client.dwProcessId));
  // Started only now because the timer handler waits on the process handle that CreateProcessA has
  // just filled in.
  SetTimer(self, kWatchTimer, 100, nullptr);
  if (g_opts.seconds > 0) SetTimer(self, kDeadlineTimer, static_cast<UINT>(g_opts.seconds) * 1000u, nullptr);

  // Standard input feeds commands to the window's thread.
  std::thread([self] {
    // Commands run on the window's thread, so each line is copied to the heap to outlive this
    // loop's buffer. The end of input ends only this thread; the window keeps running.
    std::string line;
    while (std::getline(std::cin, line)) PostMessageA(self, WM_LOBBY_COMMAND, reinterpret_cast<WPARAM>(new std::string(line)), 0);
  }).detach();

  MSG msg;
  // Zero means WM_QUIT and a negative value an error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (g_vanish) AwaitClient(30000);
  StopClient();
  // _Exit does not flush stdio buffers.
  std::fflush(stdout);
  std::_Exit(0);  // the input reader may still block on standard input
}
