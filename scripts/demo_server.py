#!/usr/bin/env python3
"""The demo's update server and guild icon service on 127.0.0.1.

    demo_server.py PORT SITE_FOLDER ICON_FOLDER [--verbose]

Serves the files of SITE_FOLDER as they are (the update server mirvane-publish
made, and the news page); the query part of an address (the "?rand=" stamps
launchers add) is ignored. GET /klan/getfile.php?f=N answers from ICON_FOLDER:
f=1 the atlas picture iconlist_guild.png, f=2 its index iconlist_guild.txt,
f=3 the icon version version.txt; any other f is 404. Requests are logged on
standard error only with --verbose.
"""

import argparse
import functools
import http.server
import os
import sys
import urllib.parse

ICON_FILES = {
    "1": ("iconlist_guild.png", "image/png"),
    "2": ("iconlist_guild.txt", "text/plain"),
    "3": ("version.txt", "text/plain"),
}


class DemoHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, icon_folder, verbose, **kwargs):
        self.icon_folder = icon_folder
        self.verbose = verbose
        super().__init__(*args, **kwargs)

    def do_GET(self):
        address = urllib.parse.urlsplit(self.path)
        if address.path == "/klan/getfile.php":
            self.send_icon_file(urllib.parse.parse_qs(address.query).get("f", [""])[0])
            return
        super().do_GET()

    def send_icon_file(self, kind):
        if kind not in ICON_FILES:
            self.send_error(404, "unknown kind")
            return
        name, content_type = ICON_FILES[kind]
        try:
            with open(os.path.join(self.icon_folder, name), "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404, "no such file")
            return
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        if self.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Demo update server and guild icon service on 127.0.0.1.")
    parser.add_argument("port", type=int)
    parser.add_argument("site_folder")
    parser.add_argument("icon_folder")
    parser.add_argument("--verbose", action="store_true", help="log every request on standard error")
    args = parser.parse_args()

    handler = functools.partial(DemoHandler,
                                directory=os.path.abspath(args.site_folder),
                                icon_folder=os.path.abspath(args.icon_folder),
                                verbose=args.verbose)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
