// Proxy replies of every protocol, cut into pieces, through the negotiation,
// for connect and bind; then the same bytes through the Base64 decoders.
// Byte 0 picks the protocol (and, for a real proxy, how it ends); byte 1:
// bit 0 credentials, bit 1 bind, bit 2 a host name, bit 3 a real proxy on
// loopback behind the blocking connect (connect only), bits 4-7 the bytes per
// notice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "net/base64.h"
#include "net/proxy_socket.h"
#include "platform/user/user.h"
#include "tests/platform/winsock/peer.h"

namespace {

// Plays the input as the proxy's side of the connection.
class ScriptedProxy : public CProxySocket {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  size_t chunkEnd = 0;  // this notice's bytes end here
  bool failed = false;
  int done = 0;

  void OnProxyOperationFailed(int) override { failed = true; }
  void OnListenFinished(ULONG, int) override {}
  void OnSend(int) override { ++done; }
  void OnAccept(int) override { ++done; }

 protected:
  BOOL ConnectToProxy() override {
    SetLastError(WSAEWOULDBLOCK);
    return FALSE;
  }
  int SendToProxy(const void*, int nBufLen) override { return nBufLen; }
  int ReceiveFromProxy(void* buf, int len) override {
    if (pos >= chunkEnd) {
      SetLastError(WSAEWOULDBLOCK);
      return SOCKET_ERROR;
    }
    size_t n = chunkEnd - pos;
    if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
    std::memcpy(buf, data + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
};

void Negotiate(const uint8_t* data, size_t size) {
  const int type = 1 + data[0] % 4;
  const uint8_t flags = data[1];
  const size_t chunk = 1 + (flags >> 4);  // 1..16 bytes per notice

  ScriptedProxy sock;
  sock.data = data + 2;
  sock.size = size - 2;
  if (flags & 1)
    sock.SetProxy(type, "127.0.0.1", 1080, "user", "secret");
  else
    sock.SetProxy(type, "127.0.0.1", 1080);
  if (flags & 2)
    sock.ListenViaProxy(0x0100007F);
  else
    sock.Connect((flags & 4) ? "peer.invalid" : "10.0.0.1", 4321);
  sock.OnConnect(0);
  while (!sock.failed && sock.GetProxyOperation() != PROXYOP_NONE && sock.pos < sock.size) {
    sock.chunkEnd = sock.pos + chunk < sock.size ? sock.pos + chunk : sock.size;
    sock.OnReceive(0);
  }
  if (sock.failed && sock.GetProxyOperation() != PROXYOP_NONE) __builtin_trap();
  // The proxy hangs up in the middle of its reply: the negotiation fails.
  if (sock.GetProxyOperation() != PROXYOP_NONE) {
    sock.OnClose(0);
    if (!sock.failed || sock.GetProxyOperation() != PROXYOP_NONE) __builtin_trap();
  }
}

// How the real proxy ends after its bytes: byte 0's bit 2 resets instead of
// closing. Holding the line costs the whole wait, so only the top four values
// of byte 0 ask for it.
enum class Ending { Close, Reset, Hold };

Ending EndingOf(uint8_t b) {
  if (b >= 0xFC) return Ending::Hold;
  return (b & 4) ? Ending::Reset : Ending::Close;
}

// A negotiation that fails ends the blocking connect at once instead of at
// its deadline, as the game connection's ten seconds would.
class ConnectSocket : public CProxyConnectSocket {
 public:
  bool failed = false;
  void OnProxyOperationFailed(int) override {
    failed = true;
    PostQuitMessage(0);
  }
};

int Listener(uint16_t* port) {
  static uint16_t listening = 0;
  static const int fd = peer::Listen(&listening, 16);
  if (fd < 0) std::abort();
  *port = listening;
  return fd;
}

// The proxy's side: the input in pieces, then the ending; it reads what the
// client sends until the client hangs up, so its own close is never a reset.
void PlayProxy(int listener, const uint8_t* data, size_t size, size_t chunk, Ending ending) {
  const int fd = peer::Accept(listener, 5000);
  if (fd < 0) return;
  peer::SetNoDelay(fd);
  for (size_t at = 0; at < size; at += chunk)
    if (!peer::SendAll(fd, data + at, size - at < chunk ? size - at : chunk)) break;
  if (ending == Ending::Reset) {
    peer::Reset(fd);
    return;
  }
  if (ending != Ending::Hold) peer::ShutWrite(fd);
  peer::Read(fd, SIZE_MAX, 5000);  // until the client hangs up
  peer::Close(fd);
}

void ConnectThroughProxy(const uint8_t* data, size_t size) {
  const int type = 1 + data[0] % 4;
  const Ending ending = EndingOf(data[0]);
  const uint8_t flags = data[1];
  const size_t chunk = 1 + (flags >> 4);
  uint16_t port = 0;
  const int listener = Listener(&port);
  std::thread proxy(PlayProxy, listener, data + 2, size - 2, chunk, ending);
  {
    ConnectSocket sock;
    const char* user = (flags & 1) ? "user" : "";
    const BOOL ok =
        sock.ConnectWithTimeout("10.0.0.1", 4321, type, "127.0.0.1", port, user, "secret", 1);
    if (ok && (sock.failed || sock.GetProxyOperation() != PROXYOP_NONE)) __builtin_trap();
    sock.Close();
  }
  proxy.join();
  // A failure's quit that the wait did not take.
  MSG quit;
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (data[1] & 8)
    ConnectThroughProxy(data, size);
  else
    Negotiate(data, size);

  CBase64Coder coder;
  CByteArray in, out, again;
  in.SetSize(static_cast<INT_PTR>(size));
  std::memcpy(in.GetData(), data, size);
  if (coder.Decode(in, out)) {
    CString text;
    coder.Encode(out, text);
    if (!coder.Decode(text, again) || again.GetSize() != out.GetSize() ||
        (out.GetSize() && std::memcmp(again.GetData(), out.GetData(), static_cast<size_t>(out.GetSize())) != 0))
      __builtin_trap();
  }
  return 0;
}
