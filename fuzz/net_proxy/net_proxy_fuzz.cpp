// Proxy replies of every protocol, cut into pieces, through the negotiation,
// for connect and bind; then the same bytes through the Base64 decoders.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/base64.h"
#include "net/proxy_socket.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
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
