#!/usr/bin/env python3
"""Idempotent writes survive SIGKILL: a writer creates customers, each with its own
X-Idempotency-Key, while the server is killed at random moments and restarted; every request
not answered is resent with the same key. Afterwards each record must exist exactly once.

Usage: kill_restart.py SERVER_BINARY DEMO_DATA_DIR [MAX_RECORDS] [KILLS]
Four writers keep creating until KILLS kills have happened (or MAX_RECORDS were created).
Loopback only; bounded by MAX_RECORDS, KILLS and a wall-clock limit."""
import http.client
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

SERVER, DEMO = sys.argv[1], sys.argv[2]
RECORDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
KILLS = int(sys.argv[4]) if len(sys.argv) > 4 else 25
DEADLINE = time.monotonic() + 90
EMAIL, PASSWORD, SLUG = "owner@savanna-goods.example", "Savanna-Owner-2024", "savanna-goods"

work = tempfile.mkdtemp(prefix="quorvia-kill-")
db_path = os.path.join(work, "kill.db")
state = {"port": None, "token": None}
port_ready = threading.Event()


def start():
    proc = subprocess.Popen([SERVER, "--port", "0", "--db", db_path, "--demo-data", DEMO],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        if line.startswith("listening on "):
            state["port"] = int(line.strip().rsplit(":", 1)[1])
            break
    else:
        raise SystemExit("server did not start")
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    port_ready.set()
    return proc


def request(method, path, body=None, headers=None, timeout=5):
    conn = http.client.HTTPConnection("127.0.0.1", state["port"], timeout=timeout)
    try:
        h = {"Content-Type": "application/json"}
        h.update(headers or {})
        conn.request(method, path, json.dumps(body) if body is not None else None, h)
        r = conn.getresponse()
        raw = r.read()
        return r.status, (json.loads(raw) if raw else None)
    finally:
        conn.close()


def login():
    status, body = request("POST", "/api/v1/auth/login",
                           {"email": EMAIL, "password": PASSWORD, "organization_slug": SLUG})
    if status != 200:
        raise RuntimeError(f"login answered {status}")
    state["token"] = body["access_token"]


run = f"{os.getpid()}-{int(time.time())}"
WRITERS = 4
acknowledged = 0
resends = 0
writer_error = []
stop = threading.Event()
sent = []  # indexes of every record whose request was sent at least once
lock = threading.Lock()


def writer(first):
    global acknowledged, resends
    for i in range(first, RECORDS, WRITERS):
        if stop.is_set():
            return
        with lock:
            sent.append(i)
        body = {"display_name": f"Kill {run} {i}", "primary_phone": f"+2547{i:08d}",
                "primary_email": f"kill{i}@example.test", "source": "manual"}
        attempts = 0
        while True:
            if time.monotonic() > DEADLINE:
                writer_error.append("deadline passed")
                return
            attempts += 1
            try:
                port_ready.wait()
                if state["token"] is None:
                    login()
                status, _ = request("POST", "/api/v1/customers", body,
                                    {"Authorization": f"Bearer {state['token']}",
                                     "X-Idempotency-Key": f"kill-{run}-{i}"})
                if status == 401:
                    state["token"] = None
                    continue
                if status == 409:  # the first send is still being answered
                    time.sleep(0.05)
                    continue
                if status != 201:
                    writer_error.append(f"record {i}: status {status}")
                    return
                with lock:
                    acknowledged += 1
                    resends += attempts - 1
                break
            except (OSError, http.client.HTTPException, RuntimeError):
                time.sleep(0.02)  # the server is down; resend once it is back


proc = start()
login()
threads = [threading.Thread(target=writer, args=(w,)) for w in range(WRITERS)]
for t in threads:
    t.start()
kills = 0
rng = random.Random()
alive = lambda: any(t.is_alive() for t in threads)
while alive() and kills < KILLS and time.monotonic() < DEADLINE:
    time.sleep(rng.uniform(0.01, 0.15))
    port_ready.clear()
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    kills += 1
    proc = start()
stop.set()
for t in threads:
    t.join()

try:
    login()
    auth = {"Authorization": f"Bearer {state['token']}"}
    seen = {}
    page = 1
    while True:
        status, body = request("GET", f"/api/v1/customers?search=Kill%20{run}&page_size=100"
                                      f"&page={page}&include_archived=true", headers=auth)
        for c in body["items"]:
            seen[c["display_name"]] = seen.get(c["display_name"], 0) + 1
        if page >= body["pages"]:
            break
        page += 1
    status, events = request("GET", "/api/v1/audit", headers=auth)
    created = {}
    for e in events:
        if e["action"] == "customer.created" and e["entity_label"].startswith(f"Kill {run} "):
            created[e["entity_label"]] = created.get(e["entity_label"], 0) + 1
finally:
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=10)

names = [f"Kill {run} {i}" for i in sorted(sent)]
duplicates = sum(max(0, seen.get(n, 0) - 1) for n in names)
missing = sum(1 for n in names if seen.get(n, 0) == 0)
event_dups = sum(max(0, created.get(n, 0) - 1) for n in names)
print(f"kills: {kills}, records sent: {len(sent)}, acknowledged: {acknowledged}, resends: {resends}, "
      f"duplicates: {duplicates}, missing: {missing}, duplicate audit events: {event_dups}")
for e in writer_error:
    print("writer:", e)
failed = duplicates or missing or event_dups or writer_error or kills == 0
sys.exit(1 if failed else 0)
