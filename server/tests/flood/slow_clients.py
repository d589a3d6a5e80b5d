#!/usr/bin/env python3
"""Slow, idle and bursting clients do not starve anyone, on loopback.

Usage: slow_clients.py SERVER_BINARY DEMO_DATA_DIR [HELD=200]
  1. HELD connections stay open (half idle, half sending one header byte at a time) while
     normal requests are made: every normal request is answered, and the held connections
     are still open afterwards.
  2. A burst of HELD connects at once: none is refused or reset, each request is answered.
  3. Pipelined requests in one write each get their answer, in order; after one that asks
     to close, the connection ends cleanly.
  4. A client that trickles header bytes is closed by the header deadline (set to 2 s
     here), however steadily it trickles.
Exits non-zero on the first broken expectation. Deadlines are generous: they bound the
run, they do not measure it (bench/server/flood.py prints the figures)."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERVER, DEMO = sys.argv[1], sys.argv[2]
HELD = int(sys.argv[3]) if len(sys.argv) > 3 else 200
EMAIL, PASSWORD, SLUG = "owner@savanna-goods.example", "Savanna-Owner-2024", "savanna-goods"
failures = []


def expect(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start(work, *extra):
    proc = subprocess.Popen([SERVER, "--port", "0", "--db", os.path.join(work, "f.db"),
                             "--demo-data", DEMO, *extra],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        if line.startswith("listening on "):
            port = int(line.strip().rsplit(":", 1)[1])
            threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
            return proc, port
    proc.wait()
    raise SystemExit("server did not start")


def read_answers(sock, count):
    """Reads `count` answers off the socket; answers their statuses and whether the server
    then closed the connection (EOF within the socket's timeout)."""
    data, statuses = b"", []
    while len(statuses) < count:
        head_end = data.find(b"\r\n\r\n")
        if head_end < 0:
            chunk = sock.recv(65536)
            if not chunk:
                return statuses, True
            data += chunk
            continue
        head = data[:head_end].decode("latin-1").split("\r\n")
        length = 0
        for h in head[1:]:
            name, _, value = h.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(data) < head_end + 4 + length:
            chunk = sock.recv(65536)
            if not chunk:
                return statuses, True
            data += chunk
        statuses.append(int(head[0].split(" ")[1]))
        data = data[head_end + 4 + length:]
    try:
        closed = sock.recv(1) == b""
    except (socket.timeout, BlockingIOError):
        closed = False
    return statuses, closed


def request(port, method, path, token=None, body=None, close=True, timeout=10):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(raw(method, path, token, body, close))
        statuses, _ = read_answers(s, 1)
        return statuses[0] if statuses else 0
    except OSError:
        return 0
    finally:
        s.close()


def raw(method, path, token=None, body=None, close=False):
    lines = [f"{method} {path} HTTP/1.1", "Host: 127.0.0.1"]
    if token:
        lines.append(f"Authorization: Bearer {token}")
    payload = b""
    if body is not None:
        payload = json.dumps(body).encode()
        lines += ["Content-Type: application/json", f"Content-Length: {len(payload)}"]
    if close:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + payload


def login(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(raw("POST", "/api/v1/auth/login",
                  body={"email": EMAIL, "password": PASSWORD, "organization_slug": SLUG},
                  close=True))
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return json.loads(data.split(b"\r\n\r\n", 1)[1])["access_token"]


def still_open(sock):
    sock.setblocking(False)
    try:
        return sock.recv(1) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def held_connections_do_not_starve(port, token):
    held = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(HELD)]
    slow = held[: HELD // 2]
    stop = threading.Event()

    def drip():
        msg = b"GET /api/v1/auth/me HTTP/1.1\r\nX-Slow: " + b"a" * 4000
        i = 0
        while not stop.is_set():
            for s in slow:
                try:
                    s.send(msg[i % len(msg):i % len(msg) + 1])
                except OSError:
                    pass
            i += 1
            stop.wait(0.2)

    dripper = threading.Thread(target=drip)
    dripper.start()
    try:
        answers = [request(port, "GET", "/api/v1/customers?page_size=5", token) for _ in range(10)]
        answers += [request(port, "GET", "/api/v1/auth/me") for _ in range(5)]
        expect(answers == [200] * 10 + [401] * 5,
               f"normal requests answered while {HELD} connections are held: {answers}")
        open_after = sum(still_open(s) for s in held)
        expect(open_after == HELD, f"held connections still open afterwards: {open_after}/{HELD}")
    finally:
        stop.set()
        dripper.join()
        for s in held:
            s.close()


def bursts_are_not_reset(port):
    socks, refused = [], 0
    for _ in range(HELD):
        try:
            socks.append(socket.create_connection(("127.0.0.1", port), timeout=10))
        except OSError:
            refused += 1
    expect(refused == 0, f"burst of {HELD} connects: {refused} refused or reset")
    for s in socks:
        s.sendall(raw("GET", "/api/v1/auth/me", close=True))
    answered = 0
    for s in socks:
        try:
            statuses, _ = read_answers(s, 1)
            answered += statuses == [401]
        except OSError:
            pass
        s.close()
    expect(answered == len(socks), f"burst requests answered: {answered}/{len(socks)}")


def pipelined_requests_are_each_answered(port, token):
    cases = [
        ("three requests on one connection",
         [raw("GET", "/api/v1/auth/me"), raw("GET", "/api/v1/customers?page_size=1", token),
          raw("GET", "/api/v1/nothing-here", token)], [401, 200, 404], False),
        ("a body between two requests",
         [raw("POST", "/api/v1/auth/login", body={"email": "x@y.example", "password": "p",
                                                  "organization_slug": SLUG}),
          raw("GET", "/api/v1/auth/me", token)], [401, 200], False),
        ("the second asks to close: the third gets no answer",
         [raw("GET", "/api/v1/auth/me"), raw("GET", "/api/v1/auth/me", close=True),
          raw("GET", "/api/v1/auth/me")], [401, 401], True),
    ]
    for name, requests, want, want_closed in cases:
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(b"".join(requests))
        try:
            if want_closed:
                statuses, closed = read_answers(s, len(want))
            else:  # the connection stays open: one more request on it is answered too
                statuses, _ = read_answers(s, len(want))
                s.sendall(raw("GET", "/api/v1/auth/me", close=True))
                more, _ = read_answers(s, 1)
                closed = more != [401]
        except OSError as e:
            statuses, closed = [f"error {e}"], True
        s.close()
        expect(statuses == want and closed == want_closed,
               f"pipelined, {name}: {statuses}, closed={closed}")


def trickling_does_not_extend_the_header_deadline(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    start = time.monotonic()
    closed = False
    msg = b"GET /api/v1/auth/me HTTP/1.1\r\nX-Slow: " + b"a" * 100000
    s.settimeout(0.25)
    for i in range(len(msg)):
        if time.monotonic() - start > 60:
            break
        try:
            s.send(msg[i:i + 1])
            if s.recv(1) == b"":
                closed = True
                break
        except socket.timeout:
            continue
        except OSError:
            closed = True
            break
    s.close()
    expect(closed, f"a trickling client is closed by the header deadline "
                   f"(after {time.monotonic() - start:.1f} s, deadline 2 s)")


def main():
    work = tempfile.mkdtemp(prefix="quorvia-flood-")
    proc, port = start(work)
    try:
        token = login(port)
        held_connections_do_not_starve(port, token)
        bursts_are_not_reset(port)
        pipelined_requests_are_each_answered(port, token)
    finally:
        proc.terminate()
        proc.wait(timeout=30)
    proc, port = start(tempfile.mkdtemp(prefix="quorvia-flood-", dir=work),
                       "--header-timeout-seconds", "2")
    try:
        trickling_does_not_extend_the_header_deadline(port)
    finally:
        proc.terminate()
        proc.wait(timeout=30)
    expect(proc.returncode == 0, f"server stopped cleanly on SIGTERM (exit {proc.returncode})")
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
