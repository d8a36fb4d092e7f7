# A statistics sink for tests: accepts HTTP requests on 127.0.0.1, writes one
# line per request (method, path, user agent, whether a Cookie or an
# Authorization header came, the body) to a log file, and answers with the
# given status, or never answers ("hang").
#   ws_sink.py <port file> <log file> <status|hang>
import http.server
import sys
import time

port_file, log_file, mode = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("latin-1")
        with open(log_file, "a") as log:
            log.write("\t".join([self.command, self.path, self.headers.get("User-Agent", ""),
                                 "cookie" if "Cookie" in self.headers else "-",
                                 "auth" if "Authorization" in self.headers else "-", body]) + "\n")
        if mode == "hang":
            time.sleep(3600)
            return
        self.send_response(int(mode))
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = do_POST

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
