#!/usr/bin/env python3
"""The web tests' server: binds 127.0.0.1 on a free port, prints "listen PORT",
serves the folder given as its argument and a few scripted answers:

  /status/N[/body]   status N with "status N" (or the body) as its text
  /huge              100 MB of text, as fast as the client takes it
  /silent            headers, then nothing until the client goes
  /trickle           one byte every 0.1 s for two minutes
  /echo...           the request's path exactly as it arrived, after "<notify>"
  /notify/...        also echoed (the notice address)
  anything else      the file of the folder ("x.gbk.html" as text/html; charset=gbk)

Ends when its standard input closes (the test's end).
"""
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
NOT_FOUND = "<html><body style=\"background:#0000ff\">not found</body></html>"
TYPES = {".html": "text/html", ".png": "image/png", ".bmp": "image/bmp", ".gif": "image/gif",
         ".txt": "text/plain", ".jpg": "image/jpeg"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_text(self, status, body, ctype="text/plain"):
        data = body if isinstance(body, bytes) else body.encode("latin-1")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        # http.server folds a leading "//" in self.path; the request line keeps what was sent.
        path = self.requestline.split(" ")[1]
        try:
            if path.startswith("/status/"):
                parts = path.split("/", 3)
                code = int(parts[2])
                self.send_text(code, parts[3] if len(parts) > 3 else "status %d" % code)
            elif path == "/huge":
                chunk = b"x" * 65536
                total = 100 * 1024 * 1024
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(total))
                self.end_headers()
                for _ in range(total // len(chunk)):
                    self.wfile.write(chunk)
            elif path.startswith("/silent"):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"<html><body>")
                self.wfile.flush()
                time.sleep(120)  # the process ends with the test, this thread with it
            elif path == "/trickle":
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                for _ in range(1200):  # a byte every 0.1 s: never still, never done
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.1)
            elif path.startswith("/echo") or path.lstrip("/").startswith("notify/"):
                self.send_text(200, "<notify>" + path)
            else:
                local = os.path.join(ROOT, urllib.parse.unquote(path.lstrip("/").split("?")[0]))
                if not os.path.isfile(local):
                    self.send_text(404, NOT_FOUND, "text/html")
                    return
                ext = os.path.splitext(local)[1]
                ctype = TYPES.get(ext, "application/octet-stream")
                if local.endswith(".gbk.html"):
                    ctype = "text/html; charset=gbk"
                with open(local, "rb") as f:
                    self.send_text(200, f.read(), ctype)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("listen %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


main()
