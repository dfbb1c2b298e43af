#!/usr/bin/python3
"""An approving phone, written from the relay protocol alone: it opens the
requests this desktop seals and seals answers and grant summaries back.

Reads one JSON array of jobs on standard input and writes one JSON array of
results, in the same order, on standard output. Jobs:

  {"job": "open_request", "device_secret": hex, "auth_key": hex, "envelope": b64}
      -> {"record": {...}, "auth_text": str, "auth_ok": bool}
  {"job": "seal_answer", "requester_pubkey": hex, "auth_key": hex or null, "answer": {...}}
      -> {"envelope": b64, "json": str}
  {"job": "seal_summary", "requester_pubkey": hex, "auth_key": hex, "summary": {...}}
      -> {"envelope": b64, "json": str}
  {"job": "seal_request", "recipient_pubkey": hex, "auth_key": hex, "request": {...}}
      -> {"envelope": b64, "json": str}   as a requesting desktop seals it
  {"job": "open_answer", "device_secret": hex, "auth_key": hex, "envelope": b64}
      -> {"record": {...}, "auth_ok": bool}
  {"job": "dumps", "record": "answer" or other, "text": json text}
      -> {"json": str}   the record re-written by this phone
"""

import base64
import hashlib
import hmac
import json
import sys

from nacl.public import PrivateKey, PublicKey, SealedBox

REQUEST_LABEL = "orbalen/rreq|"
ANSWER_LABEL = "orbalen/rans|"
SUMMARY_LABEL = "orbalen/rsum|"

REQUEST_FIELDS = ["v", "request_id", "client", "kind", "selector", "field", "detail", "project",
                  "verified", "requester_pubkey", "expires_at", "auth"]
ANSWER_FIELDS = ["v", "request_id", "decision", "item", "grant", "minutes", "ark", "auth"]
SUMMARY_FIELDS = ["v", "request_id", "client", "reads", "ended", "auth"]


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def sorted_value(value):
    if isinstance(value, dict):
        return {k: sorted_value(value[k]) for k in sorted(value)}
    if isinstance(value, list):
        return [sorted_value(v) for v in value]
    return value


def item_text(item):
    return "" if item is None else compact(sorted_value(item))


def write_record(fields, record):
    out = {}
    for name in fields:
        value = record.get(name)
        out[name] = sorted_value(value) if name == "item" and value is not None else value
    return compact(out)


def text(value):
    return "" if value is None else value


def request_auth_text(r):
    if r["v"] < 2:
        parts = [r["request_id"], r["client"], r["selector"], text(r.get("field")), r["requester_pubkey"],
                 str(r["expires_at"])]
        return REQUEST_LABEL + "v1|" + "|".join(parts)
    parts = [r["request_id"], r["client"], r.get("kind", "get"), r["selector"], text(r.get("field")),
             text(r.get("detail")), text(r.get("project")), "true" if r.get("verified", False) else "false",
             r["requester_pubkey"], str(r["expires_at"])]
    return REQUEST_LABEL + ("v2|" if r["v"] == 2 else "v3|") + "|".join(parts)


def answer_auth_text(a):
    parts = [a["request_id"], a["decision"], item_text(a.get("item"))]
    if a["v"] < 2:
        return ANSWER_LABEL + "v1|" + "|".join(parts)
    minutes = a.get("minutes")
    parts += [text(a.get("grant")), str(0 if minutes is None else minutes), text(a.get("ark"))]
    return ANSWER_LABEL + "v2|" + "|".join(parts)


def summary_auth_text(s):
    parts = [s["request_id"], s["client"], "\x1f".join(s["reads"]), s["ended"]]
    return SUMMARY_LABEL + "v1|" + "|".join(parts)


def mac(key_hex, message):
    return hmac.new(bytes.fromhex(key_hex), message.encode("utf-8"), hashlib.sha256).hexdigest()


def seal(pubkey_hex, plaintext):
    box = SealedBox(PublicKey(bytes.fromhex(pubkey_hex)))
    return base64.b64encode(b"\x01" + box.encrypt(plaintext.encode("utf-8"))).decode("ascii")


def open_request(job):
    blob = base64.b64decode(job["envelope"], validate=True)
    if blob[0] != 1:
        raise ValueError("unknown envelope format")
    plain = SealedBox(PrivateKey(bytes.fromhex(job["device_secret"]))).decrypt(blob[1:])
    record = json.loads(plain.decode("utf-8"))
    auth_text = request_auth_text(record)
    received = record.get("auth")
    ok = received is not None and hmac.compare_digest(received, mac(job["auth_key"], auth_text))
    return {"record": record, "auth_text": auth_text, "auth_ok": ok}


def seal_answer(job):
    answer = dict(job["answer"])
    answer["auth"] = None if job["auth_key"] is None else mac(job["auth_key"], answer_auth_text(answer))
    written = write_record(ANSWER_FIELDS, answer)
    return {"envelope": seal(job["requester_pubkey"], written), "json": written}


def seal_summary(job):
    summary = dict(job["summary"])
    summary["auth"] = mac(job["auth_key"], summary_auth_text(summary))
    written = write_record(SUMMARY_FIELDS, summary)
    return {"envelope": seal(job["requester_pubkey"], written), "json": written}


def seal_request(job):
    request = dict(job["request"])
    request["auth"] = mac(job["auth_key"], request_auth_text(request))
    written = write_record(REQUEST_FIELDS, request)
    return {"envelope": seal(job["recipient_pubkey"], written), "json": written}


def open_answer(job):
    blob = base64.b64decode(job["envelope"], validate=True)
    if blob[0] != 1:
        raise ValueError("unknown envelope format")
    plain = SealedBox(PrivateKey(bytes.fromhex(job["device_secret"]))).decrypt(blob[1:])
    record = json.loads(plain.decode("utf-8"))
    received = record.get("auth")
    ok = received is not None and hmac.compare_digest(received, mac(job["auth_key"], answer_auth_text(record)))
    return {"record": record, "auth_ok": ok}


def dumps(job):
    record = json.loads(job["text"])
    fields = {"answer": ANSWER_FIELDS, "summary": SUMMARY_FIELDS}.get(job["record"], REQUEST_FIELDS)
    return {"json": write_record(fields, record)}


JOBS = {"open_request": open_request, "seal_answer": seal_answer, "seal_summary": seal_summary, "dumps": dumps,
        "seal_request": seal_request, "open_answer": open_answer}


def main():
    jobs = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    results = [JOBS[job["job"]](job) for job in jobs]
    sys.stdout.buffer.write(compact(results).encode("utf-8"))


if __name__ == "__main__":
    main()
