#!/usr/bin/python3
"""python-spake2 as the other end of our pairing.

  spake2_peer.py params                 prints M and N
  spake2_peer.py kat SIDE CODE SCALAR   prints this side's message for a fixed
                                        scalar (32 bytes little-endian hex), then
                                        reads the peer's message (hex) on stdin
                                        and prints the key
  spake2_peer.py pair PORT CAFILE CODE NAME DEVICE_ID
                                        pairs through /pair2/start and /finish;
                                        prints the token
"""
import base64, hashlib, hmac, http.client, json, ssl, sys
from spake2 import SPAKE2_A, SPAKE2_B
from spake2.parameters.ed25519 import ParamsEd25519

ID_A = b"orbalen-lan-client"
ID_B = b"orbalen-lan-server"


def fixed_entropy(scalar_le_hex):
    big_endian = bytes.fromhex(scalar_le_hex)[::-1]
    return lambda n: b"\0" * (n - len(big_endian)) + big_endian


def kat(side, code, scalar):
    cls = SPAKE2_A if side == "A" else SPAKE2_B
    s = cls(code.encode(), idA=ID_A, idB=ID_B, entropy_f=fixed_entropy(scalar))
    print(s.start().hex(), flush=True)
    peer = bytes.fromhex(sys.stdin.readline().strip())
    print(s.finish(peer).hex(), flush=True)


def pair(port, cafile, code, name, device_id):
    context = ssl.create_default_context(cafile=cafile)
    context.check_hostname = False
    conn = http.client.HTTPSConnection("127.0.0.1", int(port), context=context)
    der = context.wrap_socket  # the pinned certificate's fingerprint comes from the file
    pem = open(cafile).read()
    fingerprint = hashlib.sha256(ssl.PEM_cert_to_DER_cert(pem)).hexdigest()
    a = SPAKE2_A(code.encode(), idA=ID_A, idB=ID_B)
    body = {"msg": base64.b64encode(a.start()).decode(), "device": name, "device_id": device_id or None}
    conn.request("POST", "/pair2/start", json.dumps(body))
    reply = conn.getresponse()
    data = reply.read()
    if reply.status != 200:
        print("start", reply.status, data.decode())
        return 1
    start = json.loads(data)
    key = a.finish(base64.b64decode(start["msg"]))
    confirm = hmac.new(key, b"orbalen-lan-pair-v2-client-confirm" + fingerprint.encode(), "sha256").digest()
    conn.request("POST", "/pair2/finish", json.dumps({"pid": start["pid"], "confirm": base64.b64encode(confirm).decode()}))
    reply = conn.getresponse()
    data = reply.read()
    if reply.status != 200:
        print("finish", reply.status, data.decode())
        return 1
    finish = json.loads(data)
    expected = hmac.new(key, b"orbalen-lan-pair-v2-server-confirm" + fingerprint.encode(), "sha256").digest()
    if base64.b64decode(finish["confirm"]) != expected:
        print("server confirmation wrong")
        return 1
    if hashlib.sha256(base64.b64decode(finish["cert_der_b64"])).hexdigest() != fingerprint:
        print("certificate differs")
        return 1
    print(finish["token"])
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "params":
        print(ParamsEd25519.M.to_bytes().hex())
        print(ParamsEd25519.N.to_bytes().hex())
    elif sys.argv[1] == "kat":
        kat(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(pair(*sys.argv[2:7]))
