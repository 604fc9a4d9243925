// The test game server: listens on 127.0.0.1, reads the greeting, frames,
// checks, joins and decodes the client's packets with the network library and
// runs a script of expected requests, replies and notifications (script.h).
// Every received message, refusal and sent message is one log line, kept for
// tests and printed by the program. Usable as a library or as the program
// game_server.
//
// Log lines, for assertions:
//   listen 127.0.0.1:<port> | accept | greeting ok | closed by peer | close
//   recv id=<id> <name> msg=<message id> reply=<0|1> len=<n> body=<hex>
//   sent reply|notify <id> <name> msg=<message id> len=<n> pieces=<k> bytes=<written>
//   reject greeting ... | reject packet ... | reject message ... | reject body ...
//   drop piece msg=<id> index=<k>
//   step <line>: <text> | script line <n>: <why> | script done | script failed
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/game_server/script.h"
#include "tools/game_server/table_game.h"

namespace game_server {

class GameServer {
 public:
  GameServer();
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Parses the script text; false with the reason in error.
  bool Load(const std::string& script, std::string* error);
  bool LoadFile(const std::string& path, std::string* error);
  // Table mode instead of a script: hands on the rule model with robot chairs
  // (table_game.h). The run ends once the table has played its hands and the
  // client has gone (or a few seconds after).
  void LoadTable(const TableConfig& config, const TableSettings& settings);

  // Binds 127.0.0.1 on the port (0: a free one) and runs the script on its
  // own thread. False when the socket cannot be had.
  bool Start(int port = 0);
  int Port() const { return m_port; }
  // Ends the run: the connection and the listening socket are closed.
  void Stop();

  // Waits until the script has run to its end or failed.
  bool WaitFinished(int timeoutMs);
  bool Finished() const;
  bool Failed() const;  // a step did not match, or an id timed out
  // The run is over: script finished and the connection closed (or Stop).
  bool Ended() const;

  // Log lines so far, and a wait for a line containing text (from line from on).
  std::vector<std::string> Log() const;
  bool WaitForLine(const std::string& text, int timeoutMs, size_t from = 0) const;
  // Every line is also handed to this sink (the program prints them).
  void SetSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

 private:
  struct Received {
    int id;
    int messageId;
    int replyExpected;
    std::vector<uint8_t> body;
  };
  enum class PumpResult { Ok, Closed, Stopped };

  void Run();
  void RunTable();
  bool AcceptOne();
  bool RunStep(const Step& step);
  bool AcceptClient(int timeoutMs);
  bool ReadGreeting();
  PumpResult Pump(int timeoutMs);
  void HandleBytes(const uint8_t* data, size_t n);
  bool SendMessage(int id, int packetType, int messageId, const std::vector<uint8_t>& body, const Faults& faults);
  bool WriteAll(const uint8_t* data, size_t n, int split);
  void CloseClient();
  void Line(const std::string& text);
  void Finish(bool failed);

  Script m_script;
  std::unique_ptr<TableGame> m_table;
  int m_listen = -1;
  int m_client = -1;
  int m_port = 0;
  std::thread m_thread;
  int m_wakeRead = -1;  // a pipe that ends every poll when Stop is called
  int m_wakeWrite = -1;

  // Receive side.
  struct Receiver;  // the packet reader and the message joiner
  Receiver* m_rx = nullptr;
  std::vector<Received> m_queue;  // decoded messages not yet expected
  bool m_peerClosed = false;

  // Send side.
  int m_messageCounter = 0;
  int m_serialCounter = 0;
  Received m_lastExpected{};

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_log;
  bool m_finished = false;
  bool m_failed = false;
  bool m_stopping = false;
  bool m_ended = false;
  std::function<void(const std::string&)> m_sink;
};

}  // namespace game_server
