#!/usr/bin/python3
"""The KeePass attachment benchmark's databases (KDBX 4, Argon2id 16 MiB, 2
passes): "one_entry.kdbx", one entry with 1,000 attachments, and
"many_entries.kdbx", 500 entries with 10 each; every attachment 2 KiB of
its own bytes.  Usage: make_attachment_databases.py OUT_DIR PASSWORD"""
import os
import sys

from pykeepass import create_database

OUT, PASSWORD = sys.argv[1], sys.argv[2]


def database(name, entries, per_entry):
    kp = create_database(os.path.join(OUT, name), password=PASSWORD)
    params = kp.kdbx.header.value.dynamic_header.kdf_parameters.data.dict
    params["$UUID"].value = b"\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6"
    params["M"].value = 16 * 1024 * 1024
    params["I"].value = 2
    params["P"].value = 2
    del kp.kdbx.header["data"]
    for e in range(entries):
        entry = kp.add_entry(kp.root_group, "Entry %d" % e, "user%d" % e, "pw %d" % e, force_creation=True)
        for a in range(per_entry):
            data = (("%d/%d " % (e, a)) * 400).encode()[:2048]
            binary = kp.add_binary(data)
            entry.add_attachment(binary, "file-%d.txt" % a)
    kp.save()


database("one_entry.kdbx", 1, 1000)
database("many_entries.kdbx", 500, 10)
