#!/usr/bin/env python3
"""Nettlebane's update server: lists and serves signature update files and
announces new program versions. Python 3, standard library only.

    update_server.py --root DIR [--port 8080] [--new-version 1501 --release-date 2026-07-15
                     --download-url http://example.org/nb.exe]

Answers (every answer is HTTP/1.0 and closes its connection):

  GET /updates.php?data1=YYYY-MM-DD&data2=...&data5=...&data4=...
        one file name per line (CR LF) of DIR/updates/*.db1 ... *.db5 whose version
        date is later than the date sent for its database (data1 for .db1 and so on);
        a missing or malformed date lists every file of that database
  GET /updates/NAME     the file DIR/updates/NAME (plain names only)
  GET /updates/NAME.sig its signature: DIR/updates/NAME.sig when that file is
                        there, else, with --sign-key KEY, made of the file now,
                        as `openssl dgst -sha256 -sign KEY NAME` makes it (RSA
                        PKCS#1 v1.5 over SHA-256); else 404 (the file is unsigned)
  GET /check_ver.php?product=nettlebane&ver=1401
        the five-line announcement when --new-version is above ver, else one line
  GET /__quit           ends the server (tests)

For tests it records and misbehaves on demand:

  --log FILE            appends each request's line and headers, as received, then
                        an empty line
  --port 0 --port-file FILE   takes a free port and writes its number to FILE
  --fault PATH=WHAT     PATH without the leading "/" (updates.php, updates/a.db1, ...):
                          404, 500, any status    answer that status (STATUSxN: the
                                                  first N requests only;
                                                  STATUS:REASON with that reason phrase)
                          redirect:N              N redirections before the answer
                          slow:SECONDS            wait before answering
                          stall:SECONDS           send the head and part of the body,
                                                  then wait
                          big:BYTES               a body of that many bytes
                          cut:BYTES               the normal answer with its whole
                                                  Content-Length, but only its first
                                                  BYTES bytes of body, then the
                                                  connection closes
  --sign-key KEY        the PEM private key that signs what is served (see above)
  --list-file FILE      answer updates.php with this file's bytes (hostile lists)
  --announce-file FILE  answer check_ver.php with this file's bytes
  --proxy-auth USER:PASS  as a proxy, ask for these Basic credentials (407)
  --idle-exit SECONDS   end after that long without a request (a test that dies
                        leaves no server behind)
  --quiet               print nothing and close the standard streams at once

A request whose line holds an absolute address (GET http://host:port/path) is
forwarded to that address: the server is then a proxy, which the log shows.
"""
import argparse
import base64
import datetime
import http.client
import http.server
import io
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile

# Every byte of a database or update file is its ZIP archive's byte XOR this key
# (kDBScrambleKey in src/db/uBaseDB.h).
SCRAMBLE_KEY = 0xB3
DATE_ZERO = datetime.date(1899, 12, 30)  # day 0 of a version value
PLAIN_NAME = re.compile(r"^[A-Za-z0-9_.-]{1,100}\.db[1-5]$")
# A "big" body is written in pieces of this size, so the server never holds it whole.
BIG_CHUNK = 64 * 1024


def container_version(path):
    """The version date of an update file, or None when it is not a container."""
    try:
        with open(path, "rb") as f:
            data = bytes(b ^ SCRAMBLE_KEY for b in f.read())
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            text = archive.read("ver").decode("ascii").strip().replace(",", ".", 1)
        return DATE_ZERO + datetime.timedelta(days=int(float(text) // 1))
    except (OSError, ValueError, KeyError, zipfile.BadZipFile, OverflowError, UnicodeDecodeError):
        return None


def parse_date(text):
    try:
        return datetime.date.fromisoformat(text.strip())
    except (ValueError, AttributeError):
        return None


def list_updates(folder, query):
    """Names of the update files newer than the dates in the query, sorted by name."""
    names = []
    try:
        entries = sorted(os.listdir(folder))
    except OSError:
        return names
    for name in entries:
        if not PLAIN_NAME.match(name):
            continue
        version = container_version(os.path.join(folder, name))
        if version is None:
            continue
        sent = parse_date(query.get("data" + name[-1], [""])[0])
        if sent is None or version > sent:
            names.append(name)
    return names


def sign(key, path):
    """The detached signature of a file, as `openssl dgst -sha256 -sign` writes it;
    None when the file is not there or openssl fails."""
    if not os.path.isfile(path):
        return None
    openssl = shutil.which("openssl") or "/usr/bin/openssl"
    done = subprocess.run([openssl, "dgst", "-sha256", "-sign", key, path], capture_output=True)
    return done.stdout if done.returncode == 0 and done.stdout else None


def announcement(version, release_date, url):
    return "\r\n".join([str(version), release_date, "", url, ""]) + "\r\n"


class Faults:
    """The misbehaviours asked for, by path; counted ones run out."""

    def __init__(self, entries):
        self.lock = threading.Lock()
        self.table = {}
        for entry in entries:
            path, _, what = entry.partition("=")
            self.table[path.lstrip("/")] = what

    def take(self, path):
        with self.lock:
            what = self.table.get(path)
            if what is None:
                return None
            match = re.fullmatch(r"(\d{3})x(\d+)", what)
            if match:
                left = int(match.group(2)) - 1
                if left <= 0:
                    del self.table[path]
                else:
                    self.table[path] = f"{match.group(1)}x{left}"
                return match.group(1)
            return what


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "NettlebaneUpdateServer/1.0"
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if not self.server.options.quiet:
            sys.stderr.write("update-server: " + (format % args) + "\n")

    def record(self):
        self.server.touch()
        log = self.server.options.log
        if not log:
            return
        head = self.requestline + "\r\n" + "".join(f"{k}: {v}\r\n" for k, v in self.headers.items()) + "\r\n"
        with self.server.log_lock, open(log, "ab") as f:
            f.write(head.encode("latin-1", "replace"))

    def answer(self, status, body=b"", content_type="text/plain", extra=(), reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            # A "cut" fault: the length announced is the whole body's.
            cut = getattr(self, "cut_at", None)
            self.wfile.write(body if cut is None else body[:cut])

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        self.record()
        if re.match(r"^[A-Za-z]+://", self.path):
            return self.forward()
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path).lstrip("/")
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if path == "__quit":
            self.answer(200, b"bye\r\n")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        fault = self.server.faults.take(path)
        if fault and self.misbehave(fault, path, query):
            return
        self.serve(path, query)

    def misbehave(self, fault, path, query):
        """Acts out a fault; False when the normal answer is still to be sent."""
        kind, _, value = fault.partition(":")
        if kind.isdigit():
            reason = value or self.responses.get(int(kind), ("",))[0]
            self.answer(int(kind), f"{kind} {reason}\r\n".encode("latin-1", "replace"), reason=reason)
            return True
        if kind == "cut":
            self.cut_at = int(value)
            return False
        if kind == "redirect":
            hop = int(query.get("hop", ["0"])[0] or 0)
            if hop < int(value):
                host = self.headers.get("Host", "127.0.0.1")
                self.answer(302, b"", extra=[("Location", f"http://{host}/{path}?hop={hop + 1}")])
                return True
            return False
        if kind == "slow":
            time.sleep(float(value))
            return False
        if kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            time.sleep(float(value))
            return True
        if kind == "big":
            size = int(value)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"\0" * BIG_CHUNK
            try:
                while size > 0:
                    self.wfile.write(chunk[: min(size, BIG_CHUNK)])
                    size -= BIG_CHUNK
            except OSError:
                pass  # the client gave up, as it should past its cap
            return True
        return False

    def serve(self, path, query):
        options = self.server.options
        updates = os.path.join(options.root, "updates")
        if path == "updates.php":
            if options.list_file:
                with open(options.list_file, "rb") as f:
                    return self.answer(200, f.read())
            names = list_updates(updates, query)
            return self.answer(200, "".join(n + "\r\n" for n in names).encode("latin-1"))
        if path == "check_ver.php":
            if options.announce_file:
                with open(options.announce_file, "rb") as f:
                    return self.answer(200, f.read())
            try:
                sent = int(query.get("ver", ["0"])[0])
            except ValueError:
                sent = 0
            if options.new_version and options.new_version > sent:
                body = announcement(options.new_version, options.release_date, options.download_url)
                return self.answer(200, body.encode("latin-1"))
            return self.answer(200, b"no newer version\r\n")
        name = path[len("updates/"):] if path.startswith("updates/") else None
        # Only plain names directly in the folder: the server never reads outside it.
        if name and re.fullmatch(r"[A-Za-z0-9_.-]+", name) and not name.startswith("."):
            try:
                with open(os.path.join(updates, name), "rb") as f:
                    return self.answer(200, f.read(), "application/octet-stream")
            except OSError:
                pass
            signed = name[:-len(".sig")] if name.endswith(".sig") else None
            if signed and options.sign_key and PLAIN_NAME.match(signed):
                signature = sign(options.sign_key, os.path.join(updates, signed))
                if signature is not None:
                    return self.answer(200, signature, "application/octet-stream")
        self.answer(404, b"404 Not Found\r\n")

    def forward(self):
        """Proxy: passes the request on to the address in its request line."""
        wanted = self.server.options.proxy_auth
        if wanted:
            expected = "Basic " + base64.b64encode(wanted.encode("latin-1")).decode("ascii")
            if self.headers.get("Proxy-Authorization", "") != expected:
                return self.answer(407, b"407 Proxy Authentication Required\r\n",
                                   extra=[("Proxy-Authenticate", 'Basic realm="nettlebane-test"')])
        url = urllib.parse.urlsplit(self.path)
        headers = {k: v for k, v in self.headers.items() if not k.lower().startswith("proxy-")}
        try:
            connection = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
            connection.request(self.command, (url.path or "/") + ("?" + url.query if url.query else ""),
                               headers=headers)
            reply = connection.getresponse()
            body = reply.read()
        except OSError as error:
            return self.answer(502, f"502 Bad Gateway: {error}\r\n".encode("latin-1", "replace"))
        self.send_response(reply.status, reply.reason)
        for name, value in reply.getheaders():
            if name.lower() not in ("connection", "transfer-encoding", "server", "date"):
                self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, options):
        super().__init__(address, Handler)
        self.options = options
        self.faults = Faults(options.fault)
        self.log_lock = threading.Lock()
        self.last_request = time.monotonic()

    def touch(self):
        self.last_request = time.monotonic()


def watch_idle(server, seconds):
    while True:
        time.sleep(1)
        if time.monotonic() - server.last_request > seconds:
            server.shutdown()
            return


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=".", help="folder holding updates/")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--port-file")
    parser.add_argument("--new-version", type=int, default=0)
    parser.add_argument("--release-date", default=datetime.date.today().isoformat())
    parser.add_argument("--download-url", default="http://127.0.0.1/nettlebane-setup.exe")
    parser.add_argument("--announce-file")
    parser.add_argument("--sign-key")
    parser.add_argument("--list-file")
    parser.add_argument("--fault", action="append", default=[])
    parser.add_argument("--log")
    parser.add_argument("--proxy-auth")
    parser.add_argument("--idle-exit", type=float, default=0)
    parser.add_argument("--quiet", action="store_true")
    options = parser.parse_args(argv)
    if options.quiet:
        # Let go of the inherited standard streams: started from a Windows test under
        # Wine, they are the test runner's pipe, which it waits on until every holder
        # has exited, so a lingering server would hold the test open.
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        os.close(devnull)

    server = Server((options.host, options.port), options)
    port = server.server_address[1]
    if options.port_file:
        # Written under another name first, so a reader never sees half a number.
        with open(options.port_file + ".part", "w") as f:
            f.write(f"{port}\n")
        os.replace(options.port_file + ".part", options.port_file)
    if not options.quiet:
        print(f"update-server: http://{options.host}:{port}/ serving {os.path.abspath(options.root)}", flush=True)
    if options.idle_exit:
        threading.Thread(target=watch_idle, args=(server, options.idle_exit), daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()


if __name__ == "__main__":
    main()
