#!/usr/bin/env python3
"""Stand-in for the launcher's web service, for tests and the demo.

Answers the launcher scripts' plain-text exchange (data/webService.cs) on a
loopback address only (127.0.0.1 unless --host names another 127.x.y.z),
from an account file (service/accounts.txt):

    python3 webService.py --accounts accounts.txt [--host 127.0.0.2] [--port N]
                          [--port-file PATH] [--repository LOCATION^VERSION]

Port 0 (the default) takes a free port; the port in use is written to the
port file and printed on the first line of standard output. The repository
is what the version check hands the launcher's synchronisation tool. Request
bodies are never logged: the password travels in them.
"""

import argparse
import hmac
import http.server
import ipaddress
import os
import socketserver
import sys

MAX_BODY = 4096
REPOSITORY = "rsync://127.0.0.1/kestrova^1410"


def load_accounts(path):
    accounts = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) != 5:
                raise SystemExit("%s: bad account line: %d words" % (path, len(words)))
            name, password, state, packs, patching = words
            accounts[name] = {"password": password, "state": state,
                              "packs": "" if packs == "-" else packs, "patching": patching}
    return accounts


def make_handler(accounts, repository):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def answer(self, lines, status=200):
            body = "".join(line + "\n" for line in lines).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def read_body(self):
            try:
                length = int(self.headers.get("Content-Length", "0"))
            except ValueError:
                return None
            if length < 0 or length > MAX_BODY:
                return None
            return self.rfile.read(length).decode("utf-8", "replace")

        def do_GET(self):
            if self.path == "/launcher/ping":
                self.answer(["status OK"])
            elif self.path == "/launcher/version":
                self.answer(["repository " + repository])
            else:
                self.answer(["status NOTFOUND"], 404)

        def do_POST(self):
            body = self.read_body()
            if body is None:
                self.answer(["status BADREQUEST"], 400)
                return
            lines = body.replace("\r\n", "\n").split("\n")
            if self.path == "/launcher/login":
                self.answer(self.login(lines[0] if lines else "", lines[1] if len(lines) > 1 else ""))
            elif self.path == "/launcher/remind":
                name = lines[0] if lines else ""
                self.answer(["status OK" if name in accounts else "status WRONGUSERNAME"])
            else:
                self.answer(["status NOTFOUND"], 404)

        def login(self, name, password):
            if not name:
                return ["status NOUSERNAME"]
            account = accounts.get(name)
            # Compared in constant time; an unknown name costs the same.
            expected = account["password"] if account else "\0"
            good = hmac.compare_digest(expected.encode("utf-8"), password.encode("utf-8"))
            if not account or not good:
                return ["status WRONGUSERNAME"]
            if account["state"] == "inactive":
                return ["status INACTIVE"]
            if account["state"] != "active":
                return ["status NOTAUTHORIZED"]
            return ["status OK", "contentPacks " + account["packs"], "patching " + account["patching"]]

        def log_message(self, format, *args):
            # The request line only; bodies (passwords) never reach a log.
            sys.stderr.write("web service: %s\n" % (format % args))

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--repository", default=REPOSITORY)
    options = parser.parse_args()
    # A stand-in with demo passwords never answers beyond this machine.
    if not ipaddress.ip_address(options.host).is_loopback:
        raise SystemExit("--host must be a loopback address")

    server = Server((options.host, options.port),
                    make_handler(load_accounts(options.accounts), options.repository))
    port = server.server_address[1]
    if options.port_file:
        with open(options.port_file + ".part", "w") as out:
            out.write("%d\n" % port)
        os.replace(options.port_file + ".part", options.port_file)
    print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
