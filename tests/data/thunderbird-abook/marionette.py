import json, socket, sys, time
class Marionette:
    def __init__(self, port, host="127.0.0.1", timeout=60):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=120)
                break
            except OSError:
                if time.time() > deadline: raise
                time.sleep(0.5)
        self.id = 0
        self.hello = self._recv()
    def _recv(self):
        buf = b""
        while b":" not in buf:
            buf += self.sock.recv(1)
        n, rest = buf.split(b":", 1)
        n = int(n)
        data = rest
        while len(data) < n:
            data += self.sock.recv(n - len(data))
        return json.loads(data)
    def send(self, name, params=None):
        self.id += 1
        msg = json.dumps([0, self.id, name, params or {}]).encode()
        self.sock.sendall(str(len(msg)).encode() + b":" + msg)
        while True:
            r = self._recv()
            if r[1] == self.id: break
        if r[2]: raise RuntimeError(json.dumps(r[2]))
        return r[3]
