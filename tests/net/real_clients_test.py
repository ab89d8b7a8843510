#!/usr/bin/env python3
"""The network module against real clients (Python's socket and http.client, curl, an SSE
reader) over loopback, with simhost flying and the options window on screen.

    real_clients_test.py STAGE_FOLDER WINE_RUN

Each check prints FAIL lines; the exit code is 1 when any failed."""
import http.client
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

STAGE, WINE_RUN = sys.argv[1:3]
TCP_PORT = 30000 + (os.getpid() % 8000) * 2
HTTP_PORT = TCP_PORT + 1
KEY = "0123456789abcdef0123456789abcdef"
WAIT_S = 120        # Wine's start-up on a loaded machine and the flight to the airport
IO_S = 15           # a hang guard for one exchange
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", flush=True)


def core_folder():
    folder = tempfile.mkdtemp(prefix="klcx-clients-")
    for name in ["KLCX_AP.dll", "KoltMB.dll", "bin", "Microsoft.FlightSimulator.SimConnect"]:
        source = os.path.join(STAGE, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(folder, name))
        elif os.path.exists(source):
            shutil.copy(source, folder)
    with open(os.path.join(folder, "KoltCore.CFG"), "w", newline="") as settings:
        settings.write(f"[Net]\r\nStartTCP=1\r\nPort={TCP_PORT}\r\nStartHTTP=1\r\n"
                       f"HttpPort={HTTP_PORT}\r\nAccessKey={KEY}\r\n")
    return folder


class Simhost:
    def __init__(self, folder):
        self.lines = []
        self.process = subprocess.Popen(
            [WINE_RUN, os.path.join(STAGE, "sim", "simhost.exe"), "--core-folder", folder,
             "--frames", "40000", "--frame-ms", "16", "--fly"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.append(raw.decode("latin-1").rstrip("\r\n"))

    def wait_for(self, pattern, seconds=WAIT_S):
        end = time.time() + seconds
        while time.time() < end:
            if any(re.search(pattern, line) for line in self.lines):
                return True
            time.sleep(0.1)
        return False

    def count(self, pattern):
        return sum(1 for line in list(self.lines) if re.search(pattern, line))

    def stop(self):
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)


class Peer:
    """A TCP peer of the line protocol, from a loopback address of its own choice."""

    def __init__(self, source="127.0.0.1"):
        self.socket = socket.socket()
        self.socket.settimeout(IO_S)
        self.socket.bind((source, 0))
        self.socket.connect(("127.0.0.1", TCP_PORT))
        self.rest = b""

    def send(self, text):
        self.socket.sendall(text.encode())

    def line(self):
        while b"\n" not in self.rest:
            chunk = self.socket.recv(4096)
            if not chunk:
                return "closed"
            self.rest += chunk
        line, self.rest = self.rest.split(b"\n", 1)
        return line.decode()

    def close(self):
        self.socket.close()


def exchange(method, path, headers=None, body=None, source="127.0.0.1"):
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=IO_S,
                                            source_address=(source, 0))
    connection.request(method, path, body=body, headers=headers or {"Host": "127.0.0.1"})
    answer = connection.getresponse()
    result = (answer.status, dict(answer.getheaders()), answer.read())
    connection.close()
    return result


def slow_request(source):
    """A connection that starts a request and never ends it; its socket."""
    client = socket.socket()
    client.settimeout(IO_S)
    client.bind((source, 0))
    client.connect(("127.0.0.1", HTTP_PORT))
    client.sendall(b"GET / HTTP/1.1\r\n")
    return client


def check_sequential_peers():
    resets = 0
    for _ in range(200):
        try:
            peer = Peer()
            lines = [peer.line(), peer.line()]
            peer.send("STATUS\n")
            lines.append(peer.line())
            peer.send("QUIT\n")
            lines.append(peer.line())
            peer.close()
            if lines[0] != "HELLO KoltNET 1" or not lines[2].startswith("STATUS ") or \
                    lines[3] != "closed":
                resets += 1
        except OSError:
            resets += 1
    if resets:
        fail(f"{resets} of 200 sequential HELLO/STATUS/QUIT peers were cut off")


def check_concurrent_gets():
    outcomes = []

    def client():
        for _ in range(25):
            try:
                outcomes.append(exchange("GET", "/")[0])
            except OSError as error:
                outcomes.append(str(error))

    threads = [threading.Thread(target=client) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    bad = [outcome for outcome in outcomes if outcome != 200]
    if bad:
        fail(f"{len(bad)} of 200 concurrent GETs failed: {bad[:3]}")


def check_keyless_flood_logged_once(host):
    before = host.count(r"panel request without the access key refused")

    def flood():
        for _ in range(150):
            try:
                exchange("GET", "/", {"Host": "flood.example"})
            except OSError:
                pass

    threads = [threading.Thread(target=flood) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    lines = host.count(r"panel request without the access key refused") - before
    if lines > 2:
        fail(f"600 refused requests wrote {lines} log lines")
    if not host.wait_for(r"more panel requests without the access key in 10 s", 15):
        fail("no count of the refused requests in the log")


def check_tcp_key():
    local = Peer()
    if [local.line(), local.line()[:7]] != ["HELLO KoltNET 1", "STATUS "]:
        fail("a peer on 127.0.0.1 does not start as before")
    local.close()
    keyless = Peer("127.0.0.2")
    keyless.line()
    keyless.send("STATUS\n")
    got = [keyless.line(), keyless.line()]
    if got != ["ERR key", "closed"]:
        fail(f"a peer from 127.0.0.2 without the key got {got}")
    keyed = Peer("127.0.0.2")
    keyed.line()
    keyed.send(f"KEY {KEY}\n")
    got = [keyed.line(), keyed.line()[:7]]
    if got != ["KEY OK", "STATUS "]:
        fail(f"a peer from 127.0.0.2 with the key got {got}")
    keyed.close()


def check_places_for_keyed_clients():
    # The key from 127.0.0.20 once: that address may use the kept places from now on.
    if exchange("GET", f"/?key={KEY}", {"Host": "tablet"}, source="127.0.0.20")[0] != 200:
        fail("the keyed GET from 127.0.0.20 was refused")
    held = [slow_request("127.0.0.3"), slow_request("127.0.0.3")]
    try:
        status = exchange("GET", "/", {"Host": "x"}, source="127.0.0.3")[0]
    except OSError as error:
        status = str(error)
    if status != 503:
        fail(f"a third request of one address got {status}, not 503")
    held += [slow_request(f"127.0.0.{4 + i}") for i in range(6)]
    time.sleep(0.5)
    try:
        status = exchange("GET", f"/?key={KEY}", {"Host": "tablet"}, source="127.0.0.20")[0]
    except OSError as error:
        status = str(error)
    if status != 200:
        fail(f"a keyed client found no place among slow keyless ones: {status}")
    for client in held:
        client.close()


def check_http_forms():
    status, headers, body = exchange("POST", "/cycle", {"Host": "127.0.0.1", "X-Panel-Key": ""})
    if status != 204 or "Content-Length" in headers or body:
        fail(f"POST /cycle: {status} {headers} {body!r}")
    exchange("POST", "/cycle", {"Host": "127.0.0.1", "X-Panel-Key": ""})  # the window back
    status, headers, _ = exchange("GET", "/pick")
    if status != 405 or headers.get("Allow") != "POST":
        fail(f"GET /pick: {status} {headers}")
    status, headers, _ = exchange("PUT", "/")
    if status != 405 or headers.get("Allow") != "GET":
        fail(f"PUT /: {status} {headers}")
    curl = subprocess.run(["curl", "-s", "-i", "-m", "3", "-H", "Host: 127.0.0.1",
                           f"http://127.0.0.1:{HTTP_PORT}/events"], capture_output=True)
    head = curl.stdout.decode("latin-1").split("\r\n\r\n")[0]
    if "Connection: close" not in head or "event-stream" not in head:
        fail(f"the event stream's head: {head!r}")
    # A ninth connection while eight slow ones hold the places reads the 503 whole.
    held = [slow_request("127.0.0.1") for _ in range(8)]
    time.sleep(0.5)
    try:
        status = exchange("GET", "/")[0]
    except OSError as error:
        status = str(error)
    if status != 503:
        fail(f"a client over the limit got {status}, not a readable 503")
    for client in held:
        client.close()


def check_line_parser():
    for line in ["ST\rATUS", "PICK  2", "PICK 02", "PICK +2", "STATUS\r\r"]:
        peer = Peer()
        peer.line()
        peer.line()
        peer.send(line + "\n")
        got = peer.line()
        while got.startswith("STATUS") or got.startswith("PICKED"):
            got = peer.line()
        if got != "closed":
            fail(f"{line!r} was taken: {got}")
        peer.close()


def check_slow_event_reader():
    """A reader that takes nothing for a while, then reads: it finds the latest content soon,
    not a queue of every change since."""
    reader = socket.socket()
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    reader.settimeout(IO_S)
    reader.connect(("127.0.0.1", HTTP_PORT))
    reader.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    peer = Peer()
    peer.line()
    peer.line()
    for _ in range(400):  # the window goes away and comes back: 400 changes
        peer.send("CYCLE\n")
    # Every change brings a STATUS line: the cycles are done when they stop coming.
    peer.socket.settimeout(2)
    try:
        while peer.line() != "closed":
            pass
    except socket.timeout:
        pass
    data = b""
    reader.settimeout(2)
    try:
        while True:
            chunk = reader.recv(65536)
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    events = data.count(b"event: window")
    if events > 200:
        fail(f"a slow reader was sent {events} of 400 changes instead of skipping to the latest")
    if not data.rstrip().endswith(b"}]}"):
        fail("a slow reader did not end on the latest content")
    reader.close()
    peer.close()


def main():
    folder = core_folder()
    host = Simhost(folder)
    try:
        if not host.wait_for(r"KoltNET: pilot panel listening") or \
                not host.wait_for(r"options window shown"):
            fail("simhost never served the panel: " + " | ".join(host.lines[-5:]))
            return
        for check in [check_sequential_peers, check_concurrent_gets, check_tcp_key,
                      check_http_forms, check_line_parser, check_places_for_keyed_clients,
                      check_slow_event_reader]:
            print(f"{check.__name__}", flush=True)
            try:
                check()
            except OSError as error:
                fail(f"{check.__name__}: {error!r}")
        check_keyless_flood_logged_once(host)
    finally:
        host.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
