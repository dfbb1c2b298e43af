#!/usr/bin/python3
"""bench_keepassxc's KeePass files: the entries of a KeePass 2 XML export
written as KDBX 4 by pykeepass, with Argon2id at the given cost (the one
our account uses), so that both sides derive their key alike.
Usage: argon2id_kdbx4.py XML OUT PASSWORD MEMORY_KIB ITERATIONS PARALLELISM"""
import sys
import xml.etree.ElementTree as ET

from pykeepass import create_database
from pykeepass.entry import Entry

XML, OUT, PASSWORD = sys.argv[1], sys.argv[2], sys.argv[3]
MEMORY_KIB, ITERATIONS, PARALLELISM = (int(v) for v in sys.argv[4:7])
ARGON2ID = b"\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6"

kp = create_database(OUT, password=PASSWORD)
params = kp.kdbx.header.value.dynamic_header.kdf_parameters.data.dict
params["$UUID"].value = ARGON2ID
params["M"].value = MEMORY_KIB * 1024
params["I"].value = ITERATIONS
params["P"].value = PARALLELISM
del kp.kdbx.header["data"]
# Appended as elements: add_entry looks for a duplicate first, which makes
# 10,000 entries quadratic.
for entry in ET.parse(XML).getroot().iter("Entry"):
    fields = {s.findtext("Key"): s.findtext("Value") or "" for s in entry.iter("String")}
    made = Entry(fields["Title"], fields["UserName"], fields["Password"], url=fields["URL"], notes=fields["Notes"],
                 kp=kp)
    kp.root_group._element.append(made._element)
kp.save()
if kp.version != (4, 0) or kp.kdf_algorithm != "argon2id":
    sys.exit("not a KDBX 4 file with Argon2id: %s %s" % (kp.version, kp.kdf_algorithm))
