#!/usr/bin/env python3
"""Checks scripts/crash_receiver.py: what it stores, what it refuses, and its status option."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

RECEIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "crash_receiver.py")
BOUNDARY = "----testboundary1234"


def multipart(parts):
    """parts: list of (name, filename or None, content type or None, bytes)."""
    body = b""
    for name, filename, content_type, data in parts:
        body += b"--" + BOUNDARY.encode() + b"\r\n"
        disposition = 'form-data; name="%s"' % name
        if filename is not None:
            disposition += '; filename="%s"' % filename
        body += b"Content-Disposition: " + disposition.encode() + b"\r\n"
        if content_type:
            body += b"Content-Type: " + content_type.encode() + b"\r\n"
        body += b"\r\n" + data + b"\r\n"
    return body + b"--" + BOUNDARY.encode() + b"--\r\n"


class Receiver:
    def __init__(self, directory, *extra):
        self.process = subprocess.Popen([sys.executable, RECEIVER, "--dir", directory, "--port", "0", *extra],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.process.stdout.readline())

    def post(self, body, content_type="multipart/form-data; boundary=" + BOUNDARY):
        request = urllib.request.Request("http://127.0.0.1:%d/upload" % self.port, data=body, method="POST",
                                         headers={"Content-Type": content_type, "User-Agent": "Tollbeck/0.0.0"})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status
        except urllib.error.HTTPError as error:
            return error.code

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class CrashReceiverTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.stored = os.path.join(self.temp.name, "stored")

    def tearDown(self):
        self.temp.cleanup()

    def test_stores_the_file_part_and_records_the_request(self):
        receiver = Receiver(self.stored)
        try:
            archive = b"PK\x03\x04" + bytes(range(256)) * 40 + b"\r\n--" + BOUNDARY.encode()[:-1]
            body = multipart([("note", None, None, b"hello"), ("file", "game_1.zip", "application/zip", archive)])
            self.assertEqual(receiver.post(body), 200)
        finally:
            receiver.stop()
        with open(os.path.join(self.stored, "upload-0001.zip"), "rb") as stored:
            self.assertEqual(stored.read(), archive)
        with open(os.path.join(self.stored, "upload-0001.json"), encoding="utf-8") as record_file:
            record = json.load(record_file)
        self.assertEqual(record["user_agent"], "Tollbeck/0.0.0")
        self.assertEqual(record["content_types"], ["multipart/form-data; boundary=" + BOUNDARY])
        self.assertEqual([(p["name"], p["filename"], p["content_type"]) for p in record["parts"]],
                         [("note", None, None), ("file", "game_1.zip", "application/zip")])

    def test_refuses_requests_without_one_file_part(self):
        cases = [
            ("no file part", multipart([("other", "a.zip", "application/zip", b"x")]), None),
            ("two file parts", multipart([("file", "a.zip", None, b"x"), ("file", "b.zip", None, b"y")]), None),
            ("not multipart", b"file=x", "application/x-www-form-urlencoded"),
            ("no boundary", multipart([("file", "a.zip", None, b"x")]), "multipart/form-data"),
            ("truncated body", multipart([("file", "a.zip", None, b"x")])[:-20], None),
        ]
        receiver = Receiver(self.stored)
        try:
            for what, body, content_type in cases:
                if content_type:
                    status = receiver.post(body, content_type)
                else:
                    status = receiver.post(body)
                self.assertEqual(status, 400, what)
        finally:
            receiver.stop()
        self.assertEqual(os.listdir(self.stored), [])

    def test_client_file_name_never_becomes_a_path(self):
        receiver = Receiver(self.stored)
        try:
            body = multipart([("file", "../../escaped.zip", "application/zip", b"x")])
            self.assertEqual(receiver.post(body), 200)
        finally:
            receiver.stop()
        self.assertEqual(sorted(os.listdir(self.stored)), ["upload-0001.json", "upload-0001.zip"])
        self.assertFalse(os.path.exists(os.path.join(self.temp.name, "escaped.zip")))

    def test_answers_the_status_it_is_told_and_still_stores(self):
        receiver = Receiver(self.stored, "--status", "503")
        try:
            self.assertEqual(receiver.post(multipart([("file", "a.zip", "application/zip", b"x")])), 503)
        finally:
            receiver.stop()
        self.assertTrue(os.path.exists(os.path.join(self.stored, "upload-0001.zip")))

    def test_a_status_file_is_read_at_every_upload(self):
        status_file = os.path.join(self.temp.name, "status")
        receiver = Receiver(self.stored, "--status", "503", "--status-file", status_file)
        body = multipart([("file", "a.zip", "application/zip", b"x")])
        try:
            # No file, then a status, another, and text that is none: --status stands in.
            answers = [receiver.post(body)]
            for text in ["500\n", "200", "soon"]:
                with open(status_file, "w") as file:
                    file.write(text)
                answers.append(receiver.post(body))
        finally:
            receiver.stop()
        self.assertEqual(answers, [503, 500, 200, 503])
        self.assertEqual(len([name for name in os.listdir(self.stored) if name.endswith(".zip")]), 4)

    def test_a_delay_answers_late_after_the_upload_is_stored(self):
        delay = 1.5
        receiver = Receiver(self.stored, "--delay", str(delay))
        answers = []
        started = time.monotonic()
        client = threading.Thread(
            target=lambda: answers.append(receiver.post(multipart([("file", "a.zip", "application/zip", b"x")]))))
        client.start()
        try:
            record = os.path.join(self.stored, "upload-0001.json")
            while not os.path.exists(record) and time.monotonic() < started + 10:
                time.sleep(0.02)
            self.assertTrue(os.path.exists(record))
            self.assertTrue(client.is_alive(), "answered before the delay was over")
            client.join(10)
        finally:
            receiver.stop()
        self.assertEqual(answers, [200])
        self.assertGreaterEqual(time.monotonic() - started, delay)


if __name__ == "__main__":
    unittest.main()
