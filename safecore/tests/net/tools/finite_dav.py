# A WebDAV server over a folder that refuses Depth infinity with 403, as
# Apache (DavDepthInfinity Off) and nginx do, and writes its replies with the
# prefixes "ns0" and "lp1" bound to "DAV:". Basic user "alice", password
# "correct horse". Serves on a free loopback port and writes it to a file.
# A third argument is written after every complete listing, as rclone serve
# webdav writes its error text there once a walk failed.
import base64
import email.utils
import http.server
import os
import sys
import urllib.parse

ROOT = sys.argv[1]
GOOD = "Basic " + base64.b64encode(b"alice:correct horse").decode()
AFTER_LISTING = sys.argv[3] if len(sys.argv) > 3 else ""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", content_type)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def local(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        return os.path.join(ROOT, path.lstrip("/")), path

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def allowed(self):
        self.body_bytes = self.body()
        if self.headers.get("Authorization") == GOOD:
            return True
        self.reply(401)
        return False

    def entry(self, fs_path, href):
        stat = os.stat(fs_path)
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        quoted = urllib.parse.quote(href)
        if os.path.isdir(fs_path):
            kind = "<lp1:resourcetype><ns0:collection/></lp1:resourcetype>"
            size = ""
        else:
            kind = "<lp1:resourcetype/>"
            size = f"<lp1:getcontentlength>{stat.st_size}</lp1:getcontentlength>"
        return (f'<ns0:response xmlns:lp1="DAV:"><ns0:href>{quoted}</ns0:href><ns0:propstat><ns0:prop>'
                f"{kind}{size}<lp1:getlastmodified>{modified}</lp1:getlastmodified></ns0:prop>"
                "<ns0:status>HTTP/1.1 200 OK</ns0:status></ns0:propstat></ns0:response>")

    def do_PROPFIND(self):
        if not self.allowed():
            return
        depth = self.headers.get("Depth", "infinity")
        if depth == "infinity":
            return self.reply(403)
        fs_path, href = self.local()
        if not os.path.exists(fs_path):
            return self.reply(404)
        parts = [self.entry(fs_path, href)]
        if depth == "1" and os.path.isdir(fs_path):
            base = href if href.endswith("/") else href + "/"
            for name in sorted(os.listdir(fs_path)):
                child = os.path.join(fs_path, name)
                parts.append(self.entry(child, base + name + ("/" if os.path.isdir(child) else "")))
        body = ('<?xml version="1.0"?><ns0:multistatus xmlns:ns0="DAV:">' + "".join(parts) + "</ns0:multistatus>" +
                AFTER_LISTING)
        self.reply(207, body.encode(), "application/xml")

    def do_MKCOL(self):
        if not self.allowed():
            return
        fs_path, _ = self.local()
        if os.path.exists(fs_path):
            return self.reply(405)
        if not os.path.isdir(os.path.dirname(fs_path.rstrip("/"))):
            return self.reply(409)
        os.mkdir(fs_path)
        self.reply(201)

    def do_PUT(self):
        if not self.allowed():
            return
        fs_path, _ = self.local()
        if not os.path.isdir(os.path.dirname(fs_path)):
            return self.reply(409)
        with open(fs_path, "wb") as f:
            f.write(self.body_bytes)
        self.reply(201)

    def do_GET(self):
        if not self.allowed():
            return
        fs_path, _ = self.local()
        if not os.path.isfile(fs_path):
            return self.reply(404)
        with open(fs_path, "rb") as f:
            self.reply(200, f.read(), "application/octet-stream")

    def do_DELETE(self):
        if not self.allowed():
            return
        fs_path, _ = self.local()
        if not os.path.isfile(fs_path):
            return self.reply(404)
        os.remove(fs_path)
        self.reply(204)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
