#!/usr/bin/python3
"""Builds the KeePass test databases with outside tools and writes, for
each, what keepassxc-cli's XML export says the importer must produce.

Usage: make_fixtures.py OUT_DIR

KDBX 3.1 files come from keepassxc-cli (its default AES-KDF databases are
written as 3.1), KDBX 4 files from pykeepass. OUT_DIR/expected.json maps
each database's file name to its credentials and expected items.
"""
import base64
import copy
import csv
import gzip
import hashlib
import io
import json
import os
import subprocess
import sys
import urllib.parse
import uuid
import xml.etree.ElementTree as ET

OUT = sys.argv[1]
PASSWORD = "pw-\u00e9t\u00e9 1"


def path(name):
    return os.path.join(OUT, name)


def cli(args, stdin_text):
    subprocess.run(["keepassxc-cli"] + args, input=stdin_text.encode(), check=True,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def cli_out(args, stdin_text):
    return subprocess.run(["keepassxc-cli"] + args, input=stdin_text.encode(), check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def uid():
    return base64.b64encode(uuid.uuid4().bytes).decode()


# ---- the crafted XML, on the skeleton of keepassxc-cli's own export ----

def skeleton():
    cli(["db-create", "-q", "-p", path("skeleton.kdbx")], PASSWORD + "\n" + PASSWORD + "\n")
    text = cli_out(["export", "-q", "-f", "xml", path("skeleton.kdbx")], PASSWORD + "\n")
    os.remove(path("skeleton.kdbx"))
    return ET.fromstring(text)


def add_string(entry, key, value, protected=False):
    s = ET.SubElement(entry, "String")
    ET.SubElement(s, "Key").text = key
    v = ET.SubElement(s, "Value")
    v.text = value
    if protected:
        v.set("ProtectInMemory", "True")


def make_entry(parent, times, title, fields=(), tags=None, history=()):
    e = ET.SubElement(parent, "Entry")
    ET.SubElement(e, "UUID").text = uid()
    e.append(copy.deepcopy(times))
    if tags is not None:
        ET.SubElement(e, "Tags").text = tags
    add_string(e, "Title", title)
    for f in fields:
        add_string(e, *f)
    if history:
        h = ET.SubElement(e, "History")
        for old in history:
            make_entry(h, times, *old)
    return e


def make_group(parent, times, name):
    g = ET.SubElement(parent, "Group")
    ET.SubElement(g, "UUID").text = uid()
    ET.SubElement(g, "Name").text = name
    g.append(copy.deepcopy(times))
    return g


def crafted_xml():
    doc = skeleton()
    top = doc.find("Root/Group")
    top.find("Name").text = "Top Name"
    times = top.find("Times")
    make_entry(top, times, "  Spaced title  ", [
        ("UserName", ""), ("Password", "  pw with spaces  ", True), ("URL", " https://example.com/login "),
        ("Notes", " a note "), ("otp", "otpauth://totp/x?secret=JBSWY3DPEHPK3PXP"),
        ("Plain field", "plain value"), ("Secret field", "hidden \u5bc6", True), ("Empty", "")],
        tags="A;tagX,tagY")
    a = make_group(top, times, "A")
    b = make_group(a, times, "B")
    make_entry(b, times, "Nested", [("UserName", " bob "), ("Password", "p2", True)], tags="A",
               history=[("Nested old", [("Password", "old secret", True)])])
    root_sub = make_group(top, times, "Root")
    make_entry(root_sub, times, "In root subgroup", [("URL", "https://only.example.org/x")])
    lower = make_group(top, times, "root")
    make_entry(lower, times, "In lower root", [("Password", "x", True)])
    make_entry(top, times, "   ", [("UserName", "nobody")])
    make_entry(top, times, " ", [("Notes", "   ")])
    make_entry(top, times, "After blank", [("Password", "", True)])
    trash = make_group(top, times, "Recycle Bin")
    make_entry(trash, times, "Deleted one", [("UserName", "gone")])
    # KeePassXC's older one-time-code fields: "period;digits".
    make_entry(top, times, "Legacy code", [("UserName", "lc"), ("TOTP Seed", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"),
                                           ("TOTP Settings", "60;8")])
    meta = doc.find("Meta")
    meta.find("RecycleBinEnabled").text = "True"
    meta.find("RecycleBinUUID").text = trash.find("UUID").text
    return ET.tostring(doc, encoding="unicode")


def kdbx31_fixtures(expected):
    with open(path("crafted.xml"), "w") as f:
        f.write(crafted_xml())
    db = path("kx31_crafted.kdbx")
    cli(["import", "-q", "-p", path("crafted.xml"), db], PASSWORD + "\n" + PASSWORD + "\n")
    for name, content in (("report.PDF", b"%PDF-1.4 fake"), ("archive.tar.gz", bytes(range(256)) * 3)):
        with open(path(name), "wb") as f:
            f.write(content)
        cli(["attachment-import", "-q", db, "  Spaced title  ", name, path(name)], PASSWORD + "\n")
    expected["kx31_crafted.kdbx"] = {"password": PASSWORD, "key_file": None}


def write_key_files():
    raw = bytes((i * 7 + 3) % 256 for i in range(32))
    with open(path("key_raw.key"), "wb") as f:
        f.write(raw)
    with open(path("key_hex.key"), "w") as f:
        f.write(hashlib.sha256(b"hex").hexdigest().upper())
    with open(path("key_hashed.key"), "wb") as f:
        f.write(b"any file at all, hashed whole\n" * 5)
    v1 = base64.b64encode(hashlib.sha256(b"v1").digest()).decode()
    with open(path("key_v1.keyx"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<KeyFile><Meta><Version>1.00</Version></Meta>'
                '<Key><Data>%s</Data></Key></KeyFile>\n' % v1)
    key = hashlib.sha256(b"v2").digest()
    hexkey = key.hex().upper()
    with open(path("key_v2.keyx"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<KeyFile>\n<Meta><Version>2.0</Version></Meta>\n'
                '<Key><Data Hash="%s">\n%s %s\n%s %s\n</Data></Key>\n</KeyFile>\n'
                % (hashlib.sha256(key).digest()[:4].hex().upper(), hexkey[:16], hexkey[16:32], hexkey[32:48],
                   hexkey[48:]))


def key_file_fixtures(expected):
    write_key_files()
    for form in ("key_raw.key", "key_hex.key", "key_hashed.key", "key_v1.keyx", "key_v2.keyx"):
        db = "kf_%s.kdbx" % form.split(".")[0]
        cli(["db-create", "-q", "-p", "--set-key-file", path(form), path(db)], PASSWORD + "\n" + PASSWORD + "\n")
        cli(["add", "-q", "-k", path(form), "-u", "kf-user", path(db), "Entry of " + form], PASSWORD + "\n")
        expected[db] = {"password": PASSWORD, "key_file": form}
    # A key file alone, of keepassxc's own making.
    cli(["db-create", "-q", "--set-key-file", path("made_by_keepassxc.keyx"), path("kf_only.kdbx")], "")
    cli(["add", "-q", "-k", path("made_by_keepassxc.keyx"), "--no-password", "-u", "solo", path("kf_only.kdbx"),
         "Key file only"], "")
    expected["kf_only.kdbx"] = {"password": "", "key_file": "made_by_keepassxc.keyx"}


def kdbx4_fixtures(expected):
    from pykeepass import create_database
    for name, kdf_uuid, cipher in (("p4_argon2d.kdbx", b"\xefcm\xdf\x8c)DK\x91\xf7\xa9\xa4\x03\xe3\n\x0c", "aes256"),
                                   ("p4_argon2id.kdbx", b"\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6",
                                    "chacha20")):
        kp = create_database(path(name), password=PASSWORD)
        dyn = kp.kdbx.header.value.dynamic_header
        params = dyn.kdf_parameters.data.dict
        params["$UUID"].value = kdf_uuid
        params["M"].value = 1024 * 1024
        params["I"].value = 2
        params["P"].value = 2
        dyn.cipher_id.data = cipher
        dyn.encryption_iv.data = os.urandom(12 if cipher == "chacha20" else 16)
        # The header is rebuilt from its fields, not from the bytes it was read from.
        del kp.kdbx.header["data"]
        work = kp.add_group(kp.root_group, "Work")
        e1 = kp.add_entry(work, " Mail ", "alice", " secret ", url="https://mail.example.com", notes="n",
                          tags=["t1", "t2"])
        e1.set_custom_property("Plain", "shown")
        e1.set_custom_property("PIN", "1234")
        for entry, key in ((e1, "PIN"), (e1, "Password")):
            entry._xpath('String/Key[text()="%s"]/../Value' % key, first=True).set("Protected", "True")
        att = kp.add_binary(b"attachment body \x00\x01\x02" * 10)
        e1.add_attachment(att, "photo.JPG")
        shared = kp.add_binary(b"{\"shared\": true}", protected=True)
        e1.add_attachment(shared, "data.json")
        e2 = kp.add_entry(kp.root_group, "Top entry", "", "")
        e2.add_attachment(shared, "same.json")
        kp.add_entry(kp.root_group, "Otp entry", "u", "p", otp="otpauth://totp/y?secret=GEZDGNBVGY3TQOJQ")
        kp.save()
        expected[name] = {"password": PASSWORD, "key_file": None}


# ---- what keepassxc-cli's export says the import must give ----

def text_of(node):
    return node.text if node is not None and node.text is not None else ""


def strip(text):
    return text.strip()


MIME = {".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".gif": "image/gif",
        ".pdf": "application/pdf", ".txt": "text/plain", ".json": "application/json"}


def mime_of(name):
    lower = name.lower()
    for ending, mime in MIME.items():
        if lower.endswith(ending):
            return mime
    return "application/octet-stream"


CODE_TIMES = (0, 59, 1700000000, 4102444800)


def oathtool_codes(uri):
    """oathtool's codes at CODE_TIMES for the otpauth link keepassxc-cli gives."""
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(uri).query))
    mode = query.get("algorithm", "SHA1").lower()
    codes = []
    for t in CODE_TIMES:
        out = subprocess.run(["oathtool", "--totp=" + mode, "-b", "-d", query.get("digits", "6"),
                              "-s", query.get("period", "30") + "s", "-N", "@%d" % t, query["secret"]],
                             check=True, stdout=subprocess.PIPE).stdout.decode().strip()
        codes.append([t, out])
    return codes


def expected_items(db, info):
    args = ["export", "-q", "-f", "xml"]
    stdin = info["password"] + "\n"
    if info["key_file"]:
        args += ["-k", path(info["key_file"])]
        if not info["password"]:
            args += ["--no-password"]
            stdin = ""
    doc = ET.fromstring(cli_out(args + [path(db)], stdin))
    # The one-time code keepassxc-cli reads from the older fields, by entry title.
    csv_rows = csv.DictReader(io.StringIO(cli_out(["export", "-q", "-f", "csv"] + args[4:] + [path(db)],
                                                  stdin).decode()))
    legacy_codes = {row["Title"]: row["TOTP"] for row in csv_rows if row["TOTP"]}
    binaries = {}
    for b in doc.findall("Meta/Binaries/Binary"):
        data = base64.b64decode(text_of(b))
        if b.get("Compressed") == "True":
            data = gzip.decompress(data)
        binaries[b.get("ID")] = data
    def exported_attachment(entry_path, name):
        out = path("attachment.out")
        cli(["attachment-export", "-q"] + args[4:] + [path(db), entry_path, name, out], stdin)
        with open(out, "rb") as f:
            return f.read()

    items = []
    skipped = []
    counter = [0]
    standard = {"Title", "UserName", "Password", "URL", "Notes", "otp"}
    meta = doc.find("Meta")
    bin_uuid = ""
    if text_of(meta.find("RecycleBinEnabled")).strip().lower() != "false":
        bin_uuid = text_of(meta.find("RecycleBinUUID")).strip()
    if bin_uuid == "AAAAAAAAAAAAAAAAAAAAAA==":
        bin_uuid = ""

    def host_of(url):
        url = url.split("://", 1)[-1]
        for stop in "/?#":
            url = url.split(stop, 1)[0]
        url = url.rsplit("@", 1)[-1]
        if not url.startswith("["):
            url = url.split(":", 1)[0]
        return url.strip()

    def walk(group, path_names, binned=False):
        for child in group:
            if child.tag == "Group":
                # What lies in the recycle bin goes to the trash, without the bin's name as a tag.
                is_bin = bool(bin_uuid) and text_of(child.find("UUID")).strip() == bin_uuid
                names = path_names if is_bin and not binned else path_names + [text_of(child.find("Name"))]
                walk(child, names, binned or is_bin)
            elif child.tag == "Entry":
                counter[0] += 1
                strings = [(text_of(s.find("Key")), text_of(s.find("Value")),
                            s.find("Value") is not None and s.find("Value").get("ProtectInMemory") == "True")
                           for s in child.findall("String")]
                by_key = {}
                for k, v, p in strings:
                    by_key.setdefault(k, v)
                # A blank title takes the address's host, else the user name, else "Untitled".
                title = (strip(by_key.get("Title", "")) or host_of(strip(by_key.get("URL", ""))) or
                         strip(by_key.get("UserName", "")))
                if not title and (any(k != "Title" and v.strip() for k, v, p in strings) or child.findall("Binary")):
                    title = "Untitled"
                if not title:
                    skipped.append(counter[0])
                    continue
                tags = []
                for name in path_names:
                    t = strip(name)
                    if t and t != "Root" and t not in tags:
                        tags.append(t)
                for tag in text_of(child.find("Tags")).replace(",", ";").split(";"):
                    t = strip(tag)
                    if t and t not in tags:
                        tags.append(t)
                attachments = []
                for b in child.findall("Binary"):
                    ref = b.find("Value").get("Ref")
                    # KDBX 4 exports name their attachments without their data.
                    data = binaries[ref] if ref in binaries else exported_attachment(
                        "/".join(path_names + [by_key.get("Title", "")]), text_of(b.find("Key")))
                    if data is not None:
                        attachments.append({"name": text_of(b.find("Key")), "mime": mime_of(text_of(b.find("Key"))),
                                            "data": base64.b64encode(data).decode()})
                legacy = ("TOTP Seed" in by_key and "otp" not in by_key and
                          by_key.get("Title", "") in legacy_codes)
                taken = standard | ({"TOTP Seed", "TOTP Settings"} if legacy else set())
                item = {
                    "title": title,
                    "username": strip(by_key.get("UserName", "")),
                    "password": by_key.get("Password", ""),
                    "url": strip(by_key.get("URL", "")),
                    "notes": strip(by_key.get("Notes", "")),
                    "totp": by_key.get("otp"),
                    "tags": tags,
                    "custom": [{"label": k, "value": v, "concealed": p} for k, v, p in strings
                               if k not in taken and v],
                    "attachments": attachments,
                    "trashed": binned,
                }
                if legacy:
                    item["otp_codes"] = oathtool_codes(legacy_codes[by_key["Title"]])
                items.append(item)

    walk(doc.find("Root/Group"), [])
    return {"items": items, "skipped": skipped}


def main():
    expected = {}
    kdbx31_fixtures(expected)
    key_file_fixtures(expected)
    kdbx4_fixtures(expected)
    for db, info in expected.items():
        info.update(expected_items(db, info))
    with open(path("expected.json"), "w") as f:
        json.dump(expected, f, indent=1)


main()
