#!/usr/bin/env python3
"""Slow and idle clients against the local server, on loopback; prints what was answered.

Usage: flood.py SERVER_BINARY DEMO_DATA_DIR [IDLE=200] [BURST=200]
  1. IDLE connections open, each sending one header byte every 2 s; meanwhile 6 normal
     requests, each given 10 s: how many are answered.
  2. BURST connects at once: how many are refused or reset.
  3. Three pipelined requests in one write: how many answers come back."""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERVER, DEMO = sys.argv[1], sys.argv[2]
IDLE = int(sys.argv[3]) if len(sys.argv) > 3 else 200
BURST = int(sys.argv[4]) if len(sys.argv) > 4 else 200
work = tempfile.mkdtemp(prefix="quorvia-flood-")
proc = subprocess.Popen([SERVER, "--port", "0", "--db", os.path.join(work, "f.db"), "--demo-data",
                         DEMO], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
port = None
for line in proc.stdout:
    if line.startswith("listening on "):
        port = int(line.strip().rsplit(":", 1)[1])
        break
threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
REQ = b"GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\n\r\n"


def answered(timeout=10.0):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        s.sendall(REQ)
        return s.recv(64).startswith(b"HTTP/1.1")
    except OSError:
        return False


try:
    stop = threading.Event()
    slow = []
    for _ in range(IDLE):
        try:
            slow.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            pass

    def drip():
        msg = b"GET /api/v1/auth/me HTTP/1.1\r\nX-Slow: " + b"a" * 1000
        i = 0
        while not stop.is_set() and i < len(msg):
            for s in slow:
                try:
                    s.send(msg[i:i + 1])
                except OSError:
                    pass
            i += 1
            stop.wait(2)

    t = threading.Thread(target=drip)
    t.start()
    time.sleep(1)
    start = time.monotonic()
    results = [answered() for _ in range(6)]
    print(f"slow/idle connections open: {len(slow)}; normal requests answered: "
          f"{sum(results)}/6 in {time.monotonic() - start:.1f} s")
    stop.set()
    t.join()
    for s in slow:
        s.close()

    refused = 0
    socks = []
    for _ in range(BURST):
        try:
            socks.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            refused += 1
    ok = 0
    deadline = time.monotonic() + 30
    for s in socks:
        if time.monotonic() > deadline:
            s.close()
            continue
        s.settimeout(2)
        try:
            s.sendall(REQ)
            ok += s.recv(64).startswith(b"HTTP/1.1")
        except OSError:
            pass
        s.close()
    print(f"burst of {BURST} connects: {refused} refused at connect, {ok} answered")

    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.sendall(REQ * 3)
    data = b""
    try:
        while data.count(b"HTTP/1.1 ") < 3:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    print(f"pipelined: {data.count(b'HTTP/1.1 ')}/3 answered")
finally:
    proc.terminate()
    proc.wait(timeout=10)
