#!/usr/bin/python3
"""Writes a KDBX 4 database (pykeepass) whose entries keep SSH keys for an
SSH agent, as KeeAgent and KeePassXC store them, and entries the file has
damaged.

Usage: make_agent_fixture.py OUT_DIR

Makes the keys with ssh-keygen in OUT_DIR (unless they are there already):
"id_ed25519" (OpenSSH), "build.pem" (RSA in the older PEM form) and
"id_ecdsa" (OpenSSH, encrypted with the passphrase below), each with its
".pub"; then OUT_DIR/agent.kdbx, password "agent fixture". Its entries, in
order, all in the group "Keys":

1. "Deploy key": the ed25519 key, its settings in UTF-16 with a byte-order
   mark, the public key as an attachment too, a user name and an address.
2. "Build server": the PEM key, its settings in UTF-16 without a mark.
3. "Signing key": the encrypted key, its settings in UTF-8, the passphrase
   as the entry's password and a custom field "Host".
4. "Key elsewhere": settings naming an attachment the entry does not hold.
5. "Key on disk": settings naming a file outside the database.
6. "PuTTY key": settings naming a PuTTY key, which is not read here.
7. "Lost scan": refers to an attachment the database does not hold.
8. "Damaged secret": a protected password and custom field whose revealed
   bytes are not UTF-8 (the byte 0xFF in each).
"""
import base64
import copy
import os
import subprocess
import sys

from pykeepass import create_database
from pykeepass.kdbx_parsing import common

OUT = sys.argv[1]
PASSWORD = "agent fixture"
PASSPHRASE = "key passphrase"
RAW_FF = "{0xFF}"  # stands for the byte 0xFF in a protected value


def path(name):
    return os.path.join(OUT, name)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


def make_keys():
    for name, options in (("id_ed25519", ["-t", "ed25519", "-N", ""]),
                          ("build.pem", ["-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""]),
                          ("id_ecdsa", ["-t", "ecdsa", "-b", "256", "-N", PASSPHRASE])):
        if not os.path.exists(path(name)):
            subprocess.run(["ssh-keygen", "-q", "-C", name + "@fixture", "-f", path(name)] + options, check=True)


def settings(location, encoding):
    """KeeAgent's EntrySettings document with the given Location children."""
    text = ('<?xml version="1.0" encoding="%s"?>\n'
            '<EntrySettings xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
            '  <AllowUseOfSshKey>true</AllowUseOfSshKey>\n'
            '  <AddAtDatabaseOpen>true</AddAtDatabaseOpen>\n'
            '  <RemoveAtDatabaseClose>true</RemoveAtDatabaseClose>\n'
            '  <UseConfirmConstraintWhenAdding>false</UseConfirmConstraintWhenAdding>\n'
            '  <UseLifetimeConstraintWhenAdding>false</UseLifetimeConstraintWhenAdding>\n'
            '  <LifetimeConstraintDuration>600</LifetimeConstraintDuration>\n'
            '  <Location>\n%s  </Location>\n'
            '</EntrySettings>\n') % ("utf-16" if encoding.startswith("utf-16") else "utf-8", location)
    if encoding == "utf-16 with mark":
        return b"\xff\xfe" + text.encode("utf-16-le")
    if encoding == "utf-16":
        return text.encode("utf-16-le")
    return text.encode("utf-8")


def in_attachment(name):
    return ("    <SelectedType>attachment</SelectedType>\n    <AttachmentName>%s</AttachmentName>\n"
            "    <SaveAttachmentToTempFile>false</SaveAttachmentToTempFile>\n    <FileName />\n" % name)


def in_file(file_name):
    return ("    <SelectedType>file</SelectedType>\n    <AttachmentName />\n"
            "    <SaveAttachmentToTempFile>false</SaveAttachmentToTempFile>\n"
            "    <FileName>%s</FileName>\n" % file_name)


def protect(entry, key):
    entry._xpath('String/Key[text()="%s"]/../Value' % key, first=True).set("Protected", "True")


def protected_bytes_encode(self, tree, con, path_):
    """pykeepass's own protection, but RAW_FF in a value becomes the byte 0xFF."""
    tree_copy = copy.deepcopy(tree)
    cipher = self.get_cipher(self.protected_stream_key(con))
    for elem in tree_copy.xpath(self.protected_xpath):
        if elem.text is not None:
            raw = elem.text.encode("utf-8").replace(RAW_FF.encode(), b"\xff")
            elem.text = base64.b64encode(cipher.encrypt(raw))
    return tree_copy


def attach(kp, entry, name, data):
    entry.add_attachment(kp.add_binary(data), name)


def main():
    make_keys()
    db = path("agent.kdbx")
    kp = create_database(db, password=PASSWORD)
    params = kp.kdbx.header.value.dynamic_header.kdf_parameters.data.dict
    params["M"].value = 1024 * 1024
    params["I"].value = 2
    params["P"].value = 2
    del kp.kdbx.header["data"]  # rebuilt from its fields
    keys = kp.add_group(kp.root_group, "Keys")

    deploy = kp.add_entry(keys, "Deploy key", "deploy", "", url="ssh://git.example.com", notes="for the CI",
                          tags=["ci"])
    attach(kp, deploy, "KeeAgent.settings", settings(in_attachment("id_ed25519"), "utf-16 with mark"))
    attach(kp, deploy, "id_ed25519", read("id_ed25519"))
    attach(kp, deploy, "id_ed25519.pub", read("id_ed25519.pub"))

    build = kp.add_entry(keys, "Build server", "", "")
    attach(kp, build, "KeeAgent.settings", settings(in_attachment("build.pem"), "utf-16"))
    attach(kp, build, "build.pem", read("build.pem"))

    signing = kp.add_entry(keys, "Signing key", "", PASSPHRASE)
    protect(signing, "Password")
    signing.set_custom_property("Host", "sign.example.com")
    attach(kp, signing, "id_ecdsa", read("id_ecdsa"))
    attach(kp, signing, "KeeAgent.settings", settings(in_attachment("id_ecdsa"), "utf-8"))

    elsewhere = kp.add_entry(keys, "Key elsewhere", "ann", "pw one")
    attach(kp, elsewhere, "KeeAgent.settings", settings(in_attachment("id_gone"), "utf-16 with mark"))
    attach(kp, elsewhere, "notes.txt", b"where the key went\n")

    on_disk = kp.add_entry(keys, "Key on disk", "ann", "pw two")
    attach(kp, on_disk, "KeeAgent.settings", settings(in_file("/home/ann/.ssh/id_work"), "utf-16 with mark"))

    putty = kp.add_entry(keys, "PuTTY key", "ann", "")
    attach(kp, putty, "KeeAgent.settings", settings(in_attachment("work.ppk"), "utf-16 with mark"))
    attach(kp, putty, "work.ppk", b"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: work\n")

    lost = kp.add_entry(keys, "Lost scan", "ann", "pw three")
    attach(kp, lost, "kept.txt", b"this one is here\n")
    lost.add_attachment(99, "scan.pdf")

    damaged = kp.add_entry(keys, "Damaged secret", "ann", "pw" + RAW_FF + "x")
    protect(damaged, "Password")
    damaged.set_custom_property("PIN", "12" + RAW_FF + "34")
    protect(damaged, "PIN")

    common.UnprotectedStream._encode = protected_bytes_encode
    kp.save()


main()
