#!/usr/bin/python3
"""The KeePass import benchmark's databases: 10,000 logins as KDBX 4
(pykeepass, Argon2id 64 MiB, 2 passes) and as KDBX 3.1 (keepassxc-cli
import, AES-KDF).  Usage: make_databases.py OUT_DIR PASSWORD"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

from pykeepass import create_database

OUT, PASSWORD = sys.argv[1], sys.argv[2]
COUNT = 10000

kp = create_database(os.path.join(OUT, "kdbx4.kdbx"), password=PASSWORD)
dyn = kp.kdbx.header.value.dynamic_header
params = dyn.kdf_parameters.data.dict
params["$UUID"].value = b"\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6"
params["M"].value = 64 * 1024 * 1024
params["I"].value = 2
params["P"].value = 2
del kp.kdbx.header["data"]
groups = [kp.add_group(kp.root_group, "Group %d" % g) for g in range(10)]
for i in range(COUNT):
    kp.add_entry(groups[i % 10], "Account %d" % i, "user%d@example.com" % i, "correct horse %d" % i,
                 url="https://site%d.example/login" % i, notes="note %d" % i, tags=["t%d" % (i % 7)],
                 force_creation=True)
kp.save()

# KDBX 3.1: keepassxc-cli's import of the same entries as XML.
subprocess.run(["keepassxc-cli", "export", "-q", "-f", "xml", os.path.join(OUT, "kdbx4.kdbx")],
               input=(PASSWORD + "\n").encode(), check=True, stdout=open(os.path.join(OUT, "all.xml"), "wb"))
subprocess.run(["keepassxc-cli", "import", "-q", "-p", os.path.join(OUT, "all.xml"), os.path.join(OUT, "kdbx3.kdbx")],
               input=(PASSWORD + "\n" + PASSWORD + "\n").encode(), check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
