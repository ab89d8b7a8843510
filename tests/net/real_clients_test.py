#!/usr/bin/env python3
"""The network module against real clients (Python's socket and http.client, curl, an SSE
reader) over loopback, with simhost flying and the options window on screen.

    real_clients_test.py STAGE_FOLDER WINE_RUN WINDOW_CLIENT KOLTNET_CLIENT

WINDOW_CLIENT is the test's Windows program that talks to the core's message window (run
under WINE_RUN), KOLTNET_CLIENT the command-line client built for this machine.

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

STAGE, WINE_RUN, WINDOW_CLIENT, KOLTNET_CLIENT = sys.argv[1:5]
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


def lines_until_quiet(peer, seconds=1.5):
    """Every line until the peer is closed or says nothing for a while."""
    got = []
    peer.socket.settimeout(seconds)
    try:
        while True:
            line = peer.line()
            got.append(line)
            if line == "closed":
                break
    except socket.timeout:
        pass
    peer.socket.settimeout(IO_S)
    return got


def window_client(*steps):
    """The test's Windows program on the simulator's desktop: its output lines."""
    done = subprocess.run([WINE_RUN, WINDOW_CLIENT, "find", *steps], capture_output=True,
                          timeout=120)
    return done.stdout.decode("latin-1").split()


def follower_peer():
    """A version-2 peer from 127.0.0.1, its first lines read."""
    peer = Peer()
    peer.line()
    peer.line()
    peer.send("HELLO 2\n")
    return peer


def last_sequence(lines):
    numbers = [int(line.split()[2]) for line in lines if line.startswith("WINDOW SEQ ")]
    return numbers[-1] if numbers else None


def pick_over_http(body):
    return exchange("POST", "/pick", {"Host": "127.0.0.1", "X-Panel-Key": ""}, body)[0]


def check_picks_say_what_they_did():
    """A pick that did nothing, or that names a window no longer on screen, is refused; one
    on the window shown is taken."""
    peer = follower_peer()
    first = last_sequence(lines_until_quiet(peer))
    if first is None:
        fail("a version-2 peer got no WINDOW SEQ line")
        return
    peer.send("CYCLE\n")
    peer.send("PICK 1\n")  # no window on screen now
    hidden = lines_until_quiet(peer)
    http_hidden = pick_over_http("1")
    peer.send("CYCLE\n")
    shown = last_sequence(lines_until_quiet(peer))
    cases = [
        # (what, TCP line or None, HTTP body or None, the error line or HTTP status)
        ("an item the window does not have", "PICK 10", "10", "ERR not taken"),
        ("a window that has left the screen since", f"PICK 1 {first}", f"1 {first}",
         "ERR stale"),
        ("the window on screen", f"PICK 2 {shown}", f"2 {shown}", None),
    ]
    for what, line, body, error in cases:
        peer.send(line + "\n")
        got = [text for text in lines_until_quiet(peer) if text.startswith("ERR")]
        if got != ([error] if error else []):
            fail(f"TCP pick of {what}: {got}")
        status = pick_over_http(body)
        if status != (409 if error else 204):
            fail(f"HTTP pick of {what}: {status}")
    if "ERR not taken" not in hidden or http_hidden != 409:
        fail(f"a pick with no window on screen: {hidden}, HTTP {http_hidden}")
    peer.send("PICK 1\n")  # the windsock back as it was
    lines_until_quiet(peer)
    peer.close()


def check_local_programs_cannot_freeze_the_peers():
    """A BYE naming the module's window and posted status and pick messages, from another
    program: the peers still follow the window and hear only what the core says."""
    peer = follower_peer()
    lines_until_quiet(peer)
    answers = window_client("modulebye", "modulepost:status:77", "modulepost:sel:-4")
    if answers.count("posted") != 2:
        fail(f"the window client could not post to the module: {answers}")
    peer.send("CYCLE\n")
    hidden = lines_until_quiet(peer)
    peer.send("CYCLE\n")
    shown = lines_until_quiet(peer)
    peer.close()
    if "STATUS -1" not in hidden or "WINDOW -1" not in hidden or "STATUS 2" not in shown:
        fail(f"after another program's BYE the peer heard {hidden} and {shown}")
    if "STATUS 77" in hidden or "PICKED -4" in hidden:
        fail(f"posted messages reached the peer as they came: {hidden}")


def check_slow_follower_is_dropped(host):
    """A content follower that takes 190 ms for each record is dropped, with one log line."""
    pattern = r"content follower too slow to answer was dropped"
    follower = subprocess.Popen([WINE_RUN, WINDOW_CLIENT, "find", "follow:190:8"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # Wine starts it
        peer = Peer()
        peer.line()
        peer.line()
        for _ in range(8):
            peer.send("CYCLE\n")
            lines_until_quiet(peer, 0.3)
        peer.close()
        if not host.wait_for(pattern, 15):
            fail("a follower that takes 190 ms a record was never dropped")
        elif host.count(pattern) != 1:
            fail(f"the slow follower was logged {host.count(pattern)} times")
    finally:
        follower.wait(60)


def stream_head(source, key=None):
    """A GET /events that is never read further: its socket and the status it got."""
    client = socket.socket()
    client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    client.settimeout(IO_S)
    client.bind((source, 0))
    client.connect(("127.0.0.1", HTTP_PORT))
    target = f"/events?key={key}" if key else "/events"
    client.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    head = client.recv(64).decode("latin-1")
    return client, head.split("\r\n")[0]


def check_nobody_locks_the_others_out():
    """Silent or slow connections of a few addresses do not keep a newcomer out."""
    def keyed_tcp_peer():
        held = []
        for _ in range(4):
            silent = Peer("127.0.0.5")
            held.append(silent)
        time.sleep(0.3)
        peer = Peer("127.0.0.6")
        peer.line()
        peer.send(f"KEY {KEY}\n")
        got = peer.line()
        peer.close()
        return held, got, "KEY OK"

    def new_tablet():
        held = [slow_request(f"127.0.0.{7 + i // 2}") for i in range(6)]
        time.sleep(0.3)
        try:
            got = exchange("GET", f"/?key={KEY}", {"Host": "tablet"}, source="127.0.0.21")[0]
        except OSError as error:
            got = str(error)
        return held, got, 200

    def new_stream():
        held = [stream_head(f"127.0.0.{10 + i}", KEY)[0] for i in range(8)]
        time.sleep(0.3)
        client, got = stream_head("127.0.0.22", KEY)
        return held + [client], got, "HTTP/1.1 200 OK"

    for what, attempt in [("4 silent TCP connections of one address", keyed_tcp_peer),
                          ("6 slow requests of 3 addresses", new_tablet),
                          ("8 streams that never read", new_stream)]:
        held, got, wanted = attempt()
        if got != wanted:
            fail(f"after {what} a newcomer got {got!r}, not {wanted!r}")
        for client in held:
            client.close()


def check_client_logs_are_counted(host):
    """Clients without the key cannot fill the simulator's log."""
    cases = [
        # (the first line, what each client does)
        (r"panel request over 4 KB", lambda: exchange(
            "POST", "/cycle", {"Host": "x", "Content-Length": "9000"}, "x" * 9000,
            source="127.0.0.30")),
        (r"unknown command, peer disconnected", lambda: unknown_command_peer()),
    ]

    def unknown_command_peer():
        peer = Peer()
        peer.line()
        peer.line()
        peer.send("HELLO\n")
        lines_until_quiet(peer, 5)
        peer.close()

    for pattern, client in cases:
        before = host.count(pattern)
        for _ in range(60):
            try:
                client()
            except OSError:
                pass
        written = host.count(pattern) - before
        if written > 1:
            fail(f"60 clients wrote {written} lines of {pattern!r}")


def check_command_line_client():
    """The client gives the key first and fails on an ERR answer."""
    cases = [
        # (arguments, exit code, a line it prints)
        (["--key", KEY.upper(), "status"], 0, "STATUS "),
        (["--key", KEY, "pick", "10"], 1, "ERR not taken"),
    ]
    for arguments, code, line in cases:
        done = subprocess.run([KOLTNET_CLIENT, "--port", str(TCP_PORT), "--seconds", "0",
                               *arguments], capture_output=True, timeout=60)
        out = done.stdout.decode("latin-1")
        if done.returncode != code or line not in out:
            fail(f"koltnet_client {' '.join(arguments)}: exit {done.returncode}, {out!r}")


def check_key_details():
    """The key in upper case is taken; a peer that never gives it hears ERR key."""
    peer = Peer("127.0.0.2")
    peer.line()
    peer.send(f"KEY {KEY.upper()}\n")
    got = peer.line()
    if got != "KEY OK":
        fail(f"the key in upper case got {got}")
    peer.close()
    silent = Peer("127.0.0.3")
    silent.line()
    got = [silent.line(), silent.line()]
    if got != ["ERR key", "closed"]:
        fail(f"a peer silent past the key's time got {got}")
    silent.close()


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
                      check_slow_event_reader, check_picks_say_what_they_did,
                      check_local_programs_cannot_freeze_the_peers,
                      check_nobody_locks_the_others_out, check_command_line_client,
                      check_key_details]:
            print(f"{check.__name__}", flush=True)
            try:
                check()
            except OSError as error:
                fail(f"{check.__name__}: {error!r}")
        for check in [check_keyless_flood_logged_once, check_slow_follower_is_dropped,
                      check_client_logs_are_counted]:
            print(f"{check.__name__}", flush=True)
            try:
                check(host)
            except OSError as error:
                fail(f"{check.__name__}: {error!r}")
    finally:
        host.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
