#!/usr/bin/env python3
"""A small Marionette client: runs chrome-privileged scripts in a headless Firefox of a given profile.

    kvmarionette.py PROFILE SCRIPT.js [ARG]   prints the script's result as JSON, then quits Firefox
"""
import json
import os
import socket
import subprocess
import sys
import time


def start(profile):
    with open(os.path.join(profile, "user.js"), "a") as prefs:
        # Port 0: Firefox takes a free one and names it in MarionetteActivePort.
        prefs.write('user_pref("marionette.port", 0);\n')
    port_file = os.path.join(profile, "MarionetteActivePort")
    if os.path.exists(port_file):
        os.remove(port_file)
    firefox = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "-remote-allow-system-access", "--no-remote", "--profile", profile],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 120
    while not os.path.exists(port_file):
        if time.time() > deadline or firefox.poll() is not None:
            firefox.kill()
            sys.exit("firefox did not start marionette")
        time.sleep(0.2)
    with open(port_file) as f:
        return firefox, int(f.read().strip())


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.buffer = b""
        self.next_id = 1
        self.read()

    def read(self):
        while b":" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self.sock.recv(65536)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def call(self, name, params):
        message = json.dumps([0, self.next_id, name, params]).encode()
        self.sock.sendall(str(len(message)).encode() + b":" + message)
        self.next_id += 1
        _, _, error, result = self.read()
        if error:
            raise RuntimeError("%s: %s" % (name, error))
        return result


def main():
    profile, script = sys.argv[1], sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else ""
    firefox, port = start(profile)
    try:
        client = Client(port)
        client.call("WebDriver:NewSession", {})
        client.call("Marionette:SetContext", {"value": "chrome"})
        with open(script) as f:
            body = f.read()
        result = client.call("WebDriver:ExecuteAsyncScript",
                             {"script": body, "args": [arg], "scriptTimeout": 60000})
        print(json.dumps(result.get("value"), indent=1, ensure_ascii=False))
        try:
            client.call("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        except (RuntimeError, OSError):
            pass
    finally:
        try:
            firefox.wait(60)
        except subprocess.TimeoutExpired:
            firefox.kill()


if __name__ == "__main__":
    main()
