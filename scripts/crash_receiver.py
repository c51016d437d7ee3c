#!/usr/bin/env python3
"""Crash-report upload endpoint: accepts the reporter's multipart POST and stores each archive.

    scripts/crash_receiver.py --dir RECEIVED [--port 8080] [--status 200] [--status-file PATH] [--stall]
                              [--delay SECONDS]

Listens on 127.0.0.1 only. With --port 0 it takes a free port; either way it prints the port it
listens on as the first line of standard output. Every accepted upload is stored as
RECEIVED/upload-NNNN.zip beside RECEIVED/upload-NNNN.json, which records what the request looked
like (headers and form parts), so that tests can check the request as well as the archive.

--status makes it answer every upload with another HTTP status (the archive is still stored);
--status-file names a file read at every upload whose number, when there is one, is the status
to answer instead, so that a test can change the answer while the client runs;
--stall makes it read the request and never answer, holding the connection open, so that a
client can be tested against a server that stops making progress;
--delay makes it answer each stored upload that many seconds late, as a slow line would.
"""

import argparse
import http.server
import json
import os
import re
import sys
import threading
import time

# A crash archive is at most 48 MiB; the form's framing adds a little. Anything far larger is
# refused before it is read, so a stray client cannot fill the disk or the memory.
MAX_BODY_BYTES = 64 * 1024 * 1024
STALL_SECONDS = 600


def parse_header_params(value):
    """Splits 'type; a=1; b="x y"' into ('type', {'a': '1', 'b': 'x y'})."""
    pieces = value.split(";")
    params = {}
    for piece in pieces[1:]:
        if "=" not in piece:
            continue
        key, _, val = piece.strip().partition("=")
        val = val.strip()
        if len(val) >= 2 and val[0] == '"' and val[-1] == '"':
            val = val[1:-1]
        params[key.strip().lower()] = val
    return pieces[0].strip().lower(), params


def parse_multipart(body, boundary):
    """Returns the form parts as dicts {name, filename, content_type, data}, or raises ValueError."""
    delimiter = b"--" + boundary.encode("latin-1")
    if not body.startswith(delimiter):
        raise ValueError("body does not start with the boundary")
    parts = []
    position = len(delimiter)
    while True:
        if body[position:position + 2] == b"--":
            return parts
        if body[position:position + 2] != b"\r\n":
            raise ValueError("malformed boundary line")
        position += 2
        header_end = body.find(b"\r\n\r\n", position)
        if header_end < 0:
            raise ValueError("part without a header end")
        headers = {}
        for line in body[position:header_end].decode("latin-1").split("\r\n"):
            key, _, val = line.partition(":")
            headers[key.strip().lower()] = val.strip()
        data_start = header_end + 4
        data_end = body.find(b"\r\n" + delimiter, data_start)
        if data_end < 0:
            raise ValueError("part without a closing boundary")
        disposition, params = parse_header_params(headers.get("content-disposition", ""))
        if disposition != "form-data":
            raise ValueError("part is not form-data")
        parts.append({
            "name": params.get("name"),
            "filename": params.get("filename"),
            "content_type": headers.get("content-type"),
            "data": body[data_start:data_end],
        })
        position = data_end + 2 + len(delimiter)


class Receiver(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, directory, status, stall, status_file=None, delay=0.0):
        super().__init__(address, handler)
        self.directory = directory
        self.status = status
        self.status_file = status_file
        self.stall = stall
        self.delay = delay
        self.counter = 0
        self.lock = threading.Lock()

    def answer_status(self):
        """The status of --status-file when it holds one, else that of --status."""
        if self.status_file:
            try:
                with open(self.status_file, encoding="ascii") as file:
                    text = file.read().strip()
            except (OSError, UnicodeDecodeError):
                text = ""
            if re.fullmatch(r"[1-5]\d\d", text):
                return int(text)
        return self.status

    def next_name(self):
        with self.lock:
            self.counter += 1
            return "upload-%04d" % self.counter


class UploadHandler(http.server.BaseHTTPRequestHandler):
    server_version = "CrashReceiver/1.0"
    # HTTP/1.1 answers "Expect: 100-continue" at once, so clients do not wait before sending a
    # large body. Every answer closes its connection: a refused body is never read as a request.
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("crash_receiver: " + (fmt % args) + "\n")

    def answer(self, status, text):
        payload = (text + "\n").encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self.answer(405, "POST a multipart form with the part 'file'")

    def do_POST(self):
        length_text = self.headers.get("Content-Length")
        if length_text is None or not length_text.isdigit():
            self.answer(411, "Content-Length required")
            return
        length = int(length_text)
        if length > MAX_BODY_BYTES:
            self.answer(413, "upload too large")
            return
        body = self.rfile.read(length)
        if self.server.stall:
            # Hold the connection without answering until the client gives up.
            deadline = time.monotonic() + STALL_SECONDS
            while time.monotonic() < deadline:
                time.sleep(0.05)
            self.close_connection = True
            return

        content_types = self.headers.get_all("Content-Type") or []
        if len(content_types) != 1:
            self.answer(400, "expected exactly one Content-Type header")
            return
        media_type, params = parse_header_params(content_types[0])
        boundary = params.get("boundary")
        if media_type != "multipart/form-data" or not boundary:
            self.answer(400, "expected multipart/form-data with a boundary")
            return
        try:
            parts = parse_multipart(body, boundary)
        except ValueError as error:
            self.answer(400, "malformed multipart body: %s" % error)
            return
        files = [p for p in parts if p["name"] == "file"]
        if len(files) != 1:
            self.answer(400, "expected exactly one part named 'file'")
            return

        # The client's file name is recorded, never used as a path.
        name = self.server.next_name()
        archive_path = os.path.join(self.server.directory, name + ".zip")
        with open(archive_path, "wb") as out:
            out.write(files[0]["data"])
        record = {
            "archive": name + ".zip",
            "path": self.path,
            "user_agent": self.headers.get("User-Agent"),
            "content_types": content_types,
            "boundary": boundary,
            "parts": [{"name": p["name"], "filename": p["filename"],
                       "content_type": p["content_type"], "size": len(p["data"])} for p in parts],
        }
        temporary = os.path.join(self.server.directory, name + ".json.tmp")
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump(record, out, indent=2)
        # The record appears last and whole, so a watcher that sees it finds the archive complete.
        os.replace(temporary, os.path.join(self.server.directory, name + ".json"))
        self.log_message("stored %s (%d bytes, file name %r)", name + ".zip", len(files[0]["data"]),
                         files[0]["filename"])

        # Stored first, so that a test sees the request arrive while its client still waits.
        time.sleep(self.server.delay)
        status = self.server.answer_status()
        self.answer(status, "upload stored" if 200 <= status < 300 else "upload refused")


def main():
    parser = argparse.ArgumentParser(description="Receives crash-report uploads on 127.0.0.1.")
    parser.add_argument("--dir", required=True, help="folder that receives the archives")
    parser.add_argument("--port", type=int, default=8080, help="port to listen on; 0 picks a free one")
    parser.add_argument("--status", type=int, default=200, help="HTTP status to answer uploads with")
    parser.add_argument("--status-file", help="file whose status code, read at every upload, overrides --status")
    parser.add_argument("--stall", action="store_true", help="read each upload and never answer")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds to wait before answering each upload")
    args = parser.parse_args()
    if not 100 <= args.status <= 599:
        parser.error("--status must be an HTTP status code (100 to 599)")
    if not re.fullmatch(r"\d+", str(args.port)) or args.port > 65535:
        parser.error("--port must be 0 to 65535")
    if not 0 <= args.delay <= STALL_SECONDS:
        parser.error("--delay must be 0 to %d seconds" % STALL_SECONDS)

    os.makedirs(args.dir, exist_ok=True)
    server = Receiver(("127.0.0.1", args.port), UploadHandler, args.dir, args.status, args.stall,
                      args.status_file, args.delay)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
