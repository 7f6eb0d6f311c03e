#!/usr/bin/env python3
"""Serves one banner page on loopback, for the program built for a loopback web host.
    page_server.py PORT PAGE_FILE | PORT --megabytes N     (PORT 0: a free one)
The banner page (/gg/250-60.html) is PAGE_FILE, or a page of N megabytes of text. /big/N gives N megabytes of text in
one answer, for pages that load more than themselves. Prints "listening PORT" once it is."""
import http.server
import sys

MEGABYTE = b"<p>" + b"x" * (1024 * 1024 - 7) + b"</p>"
port = int(sys.argv[1])
if sys.argv[2] == "--megabytes":
    page_parts = [MEGABYTE] * int(sys.argv[3])
else:
    with open(sys.argv[2], "rb") as f:
        page_parts = [f.read()]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path == "/gg/250-60.html":
            self.answer(200, page_parts)
        elif self.path.startswith("/big/"):
            self.answer(200, [MEGABYTE] * int(self.path[5:]))
        else:
            self.answer(404, [b"not here"])

    def do_HEAD(self):
        self.do_GET()

    def answer(self, status, parts):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(sum(len(p) for p in parts)))
        self.end_headers()
        if self.command == "GET":
            try:
                for part in parts:
                    self.wfile.write(part)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print("listening", server.server_address[1], flush=True)
server.serve_forever()
