#!/usr/bin/env python3
"""Let Debian's Thunderbird write the mail fixtures of this folder.

Thunderbird runs headless in a fresh HOME and is driven through its own Marionette server:
it creates a POP3 account and fetches 12 messages from a small POP3 server run by this
script, and files 5 more messages into Local Folders/Archive and Local Folders/Archive/2024
with its own file-message copy. What it writes is kept as "base". It is then started again on
that profile, deletes 3 messages of the POP3 inbox and compacts that folder; the result is
kept as "compacted". Each state comes with "messages.tsv", Thunderbird's own view of every
message (folder, message key, store token, size, Message-ID), which the tests compare with.

Run by hand, not by CI:  python3 make_fixtures.py [output-folder]
"""

import json
import os
import shutil
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "pop-secret"

# Which of the POP3 messages Thunderbird deletes before it compacts.
DELETED = ["<m02@fixture.example>", "<m05@fixture.example>", "<m09@fixture.example>"]


def message(n, subject, sender="Alice Example <alice@example.org>", body=None, extra="", attach=False):
    date = "Mon, %02d Jan 2024 %02d:%02d:00 +0000" % (1 + n, 8 + n % 10, n * 3 % 60)
    head = ("From: %s\r\nTo: Bob <bob@example.org>\r\nSubject: %s\r\nDate: %s\r\n"
            "Message-ID: <m%02d@fixture.example>\r\nMIME-Version: 1.0\r\n%s" % (sender, subject, date, n, extra))
    text = body if body is not None else "Message number %d.\r\n" % n
    if not attach:
        return (head + "Content-Type: text/plain; charset=UTF-8\r\n\r\n" + text).encode()
    blob = "".join("%04d QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n" % i for i in range(40))
    return (head + 'Content-Type: multipart/mixed; boundary="b%d"\r\n\r\n--b%d\r\n'
            "Content-Type: text/plain\r\n\r\n%s\r\n--b%d\r\nContent-Type: application/octet-stream\r\n"
            'Content-Disposition: attachment; filename="data%d.bin"\r\nContent-Transfer-Encoding: base64\r\n\r\n'
            "%s--b%d--\r\n" % (n, n, text, n, n, blob, n)).encode()


def pop_messages():
    big = "".join("Line %04d of a longer message, to give it some size.\r\n" % i for i in range(1500))
    return [
        message(1, "Welcome"),
        message(2, "=?UTF-8?B?w4l0w6kgw6AgUGFyaXM=?="),
        message(3, "Report attached", attach=True),
        message(4, "A long one", body=big),
        message(5, "From lines in the body", body="Hello\r\nFrom here on\r\n>From quoted\r\nbye\r\n"),
        message(6, "Pipes | and / slashes"),
        message(7, "No sender name", sender="carol@example.org"),
        message(8, "=?ISO-8859-1?Q?Caf=E9?="),
        message(9, "Second attachment", attach=True),
        message(10, "Dots", body=".\r\n..\r\n.leading dot\r\n"),
        message(11, "Empty body", body=""),
        message(12, "Last POP message"),
    ]


def local_messages():
    return [
        ("Archive", message(13, "Archived one")),
        ("Archive", message(14, "Archived two", attach=True)),
        ("Archive", message(15, "Archived three")),
        ("Archive/2024", message(16, "Old year one")),
        ("Archive/2024", message(17, "Old year two", body="x" * 70 + "\r\n")),
    ]


class PopHandler(socketserver.StreamRequestHandler):
    """Just enough POP3 for Thunderbird's fetch: USER/PASS, STAT, LIST, UIDL, RETR, DELE."""

    def send(self, line):
        self.wfile.write(line.encode() + b"\r\n")

    def handle(self):
        msgs = self.server.messages
        self.send("+OK fixture POP3 ready")
        for raw in self.rfile:
            words = raw.decode().strip().split(" ")
            verb = words[0].upper()
            if verb == "CAPA":
                self.wfile.write(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
            elif verb in ("USER", "NOOP", "RSET"):
                self.send("+OK")
            elif verb == "PASS":
                self.send("+OK" if words[1] == PASSWORD else "-ERR bad password")
            elif verb == "STAT":
                self.send("+OK %d %d" % (len(msgs), sum(len(m) for m in msgs)))
            elif verb in ("LIST", "UIDL"):
                self.send("+OK")
                for i, m in enumerate(msgs, 1):
                    self.send("%d %s" % (i, len(m) if verb == "LIST" else "uid%02d" % i))
                self.send(".")
            elif verb in ("RETR", "TOP"):
                body = msgs[int(words[1]) - 1]
                self.send("+OK %d octets" % len(body))
                for line in body.split(b"\r\n")[:-1] if body.endswith(b"\r\n") else body.split(b"\r\n"):
                    self.wfile.write((b"." + line if line.startswith(b".") else line) + b"\r\n")
                self.send(".")
            elif verb == "DELE":
                self.send("+OK")
            elif verb == "QUIT":
                self.send("+OK bye")
                return
            else:
                self.send("-ERR unknown")


class Marionette:
    def __init__(self, port, deadline=120):
        end = time.time() + deadline
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=300)
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.5)
        self.buf = b""
        self.seq = 0
        self.receive()
        self.command("WebDriver:NewSession", {"capabilities": {}})
        self.command("Marionette:SetContext", {"value": "chrome"})

    def receive(self):
        while b":" not in self.buf:
            self.buf += self.sock.recv(65536)
        size, rest = self.buf.split(b":", 1)
        while len(rest) < int(size):
            rest += self.sock.recv(65536)
        self.buf = rest[int(size):]
        return json.loads(rest[:int(size)])

    def command(self, name, params):
        self.seq += 1
        data = json.dumps([0, self.seq, name, params]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        answer = self.receive()
        if answer[2]:
            raise RuntimeError("%s: %s" % (name, answer[2].get("message")))
        return answer[3]

    def run(self, script, *args):
        """Runs an async chrome script; it ends by calling done(result)."""
        wrapped = ("const done = arguments[arguments.length - 1];\n"
                   "const { MailServices } = ChromeUtils.importESModule('resource:///modules/MailServices.sys.mjs');\n"
                   + HELPERS + "(async () => {\n" + script + "\n})().then(done, e => done('ERROR ' + e + '\\n' + e.stack));")
        result = self.command("WebDriver:ExecuteAsyncScript",
                              {"script": wrapped, "args": list(args), "scriptTimeout": 240000})["value"]
        if isinstance(result, str) and result.startswith("ERROR"):
            raise RuntimeError(result)
        return result


HELPERS = r"""
const urlDone = () => { let l; const p = new Promise((res, rej) => { l = {
    OnStartRunningUrl() {}, OnStopRunningUrl(url, rc) { rc == 0 ? res() : rej(new Error('url ' + rc)); } }; });
  return [l, p]; };
const copyDone = () => { let l; const p = new Promise((res, rej) => { l = {
    QueryInterface: ChromeUtils.generateQI(['nsIMsgCopyServiceListener']),
    onStartCopy() {}, onProgress() {}, setMessageKey() {}, getMessageId() { return null; },
    onStopCopy(rc) { rc == 0 ? res() : rej(new Error('copy ' + rc)); } }; });
  return [l, p]; };
const waitFor = async (test, what) => { for (let i = 0; i < 600; i++) { if (test()) return;
  await new Promise(r => setTimeout(r, 100)); } throw new Error('timed out: ' + what); };
const allFolders = () => { const out = [];
  for (const server of MailServices.accounts.allServers)
    if (server.type == 'pop3' || server.type == 'none')
      for (const f of server.rootFolder.descendants) out.push(f);
  return out; };
const manifest = profile => { const lines = [];
  for (const f of allFolders()) {
    const rel = f.filePath.path.substring(profile.length + 1);
    for (const h of f.messages)
      lines.push([rel, h.messageKey, h.storeToken, h.messageSize, h.messageId, h.flags & Ci.nsMsgMessageFlags.Expunged ? 'expunged' : ''].join('\t'));
    f.msgDatabase.commit(Ci.nsMsgDBCommitType.kLargeCommit);
  }
  return lines.join('\n') + '\n'; };
"""

SETUP = r"""
const [port, password, locals] = arguments;
const am = MailServices.accounts;
try { am.localFoldersServer; } catch (e) { am.createLocalMailAccount(); }
const server = am.createIncomingServer('alice', '127.0.0.1', 'pop3');
server.port = port;
server.socketType = Ci.nsMsgSocketType.plain;
server.authMethod = Ci.nsMsgAuthMethod.passwordCleartext;
server.prettyName = 'alice@example.org';
server.password = password;
server.QueryInterface(Ci.nsILocalMailIncomingServer).createDefaultMailboxes();
const identity = am.createIdentity();
identity.email = 'alice@example.org';
identity.fullName = 'Alice Example';
const account = am.createAccount();
account.incomingServer = server;
account.addIdentity(identity);
const inbox = server.rootFolder.getFolderWithFlags(Ci.nsMsgFolderFlags.Inbox);
const [fetched, fetchDone] = urlDone();
MailServices.pop3.GetNewMail(null, fetched, inbox, server);
await fetchDone;
await waitFor(() => inbox.getTotalMessages(false) == 12, 'POP3 messages in the inbox');
const local = am.localFoldersServer.rootFolder;
local.createSubfolder('Archive', null);
await waitFor(() => local.getChildNamed('Archive'), 'Archive');
const archive = local.getChildNamed('Archive');
archive.createSubfolder('2024', null);
await waitFor(() => archive.getChildNamed('2024'), 'Archive/2024');
for (const [where, path] of locals) {
  const folder = where == 'Archive' ? archive : archive.getChildNamed('2024');
  const file = Cc['@mozilla.org/file/local;1'].createInstance(Ci.nsIFile);
  file.initWithPath(path);
  const [copied, copyFinished] = copyDone();
  MailServices.copy.copyFileMessage(file, folder, null, false, 0, '', copied, null);
  await copyFinished;
}
return manifest(arguments[3]);
"""

DELETE_AND_COMPACT = r"""
const [ids, profile] = arguments;
const server = MailServices.accounts.allServers.find(s => s.type == 'pop3');
const inbox = server.rootFolder.getFolderWithFlags(Ci.nsMsgFolderFlags.Inbox);
const doomed = [...inbox.messages].filter(h => ids.includes('<' + h.messageId + '>'));
if (doomed.length != ids.length) throw new Error('found ' + doomed.length + ' of the messages to delete');
const [deleted, deleteDone] = copyDone();
inbox.deleteMessages(doomed, null, true, false, deleted, false);
await Promise.race([deleteDone, waitFor(() => inbox.getTotalMessages(false) == 12 - ids.length, 'deletion')]);
const [compacted, compactDone] = urlDone();
inbox.compact(compacted, null);
await compactDone;
return manifest(profile);
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_thunderbird(home, profile, script, *args):
    port = free_port()
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        for key, value in [("marionette.port", port), ("mail.shell.checkDefaultClient", False),
                           ("mail.provider.enabled", False), ("mailnews.start_page.enabled", False),
                           ("mail.server.default.check_new_mail", False),
                           ("mail.server.default.login_at_startup", False),
                           ("mailnews.database.global.indexer.enabled", False),
                           ("app.update.disabledForTesting", True),
                           ("datareporting.policy.dataSubmissionEnabled", False),
                           ("mail.rights.version", 1), ("mail.spotlight.firstRunDone", True)]:
            prefs.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
    env = dict(os.environ, HOME=home, MOZ_HEADLESS="1")
    proc = subprocess.Popen(["thunderbird", "--headless", "--marionette", "-remote-allow-system-access",
                             "--no-remote", "--profile", profile], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        driver = Marionette(port)
        result = driver.run(script, *args)
        driver.command("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        proc.wait(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
    os.remove(os.path.join(profile, "user.js"))
    return result


def keep(home, profile, manifest, target):
    """Copies what the mail sources read: profiles.ini, prefs.js, every mbox and summary."""
    shutil.rmtree(target, ignore_errors=True)
    base = os.path.join(home, ".thunderbird")
    dest_base = os.path.join(target, "thunderbird")
    os.makedirs(dest_base)
    shutil.copy(os.path.join(base, "profiles.ini"), dest_base)
    dest_profile = os.path.join(dest_base, os.path.basename(profile))
    os.makedirs(dest_profile)
    shutil.copy(os.path.join(profile, "prefs.js"), dest_profile)
    shutil.copytree(os.path.join(profile, "Mail"), os.path.join(dest_profile, "Mail"),
                    ignore=shutil.ignore_patterns("*.sqlite*", "filterlog.html", "popstate.dat", "msgFilterRules.dat"))
    with open(os.path.join(target, "messages.tsv"), "w") as out:
        out.write("# folder\tmessage key\tstore token\tsize\tMessage-ID\texpunged\n" + manifest)


def new_profile(home):
    """Makes the profile "fixture" in a fresh HOME; gives its folder."""
    env = dict(os.environ, HOME=home)
    subprocess.run(["thunderbird", "--headless", "-CreateProfile", "fixture"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = os.path.join(home, ".thunderbird")
    return os.path.join(base, next(d for d in os.listdir(base) if d.endswith(".fixture")))


def write_versions(out):
    version = subprocess.run(["thunderbird", "--version"], capture_output=True, text=True).stdout.strip()
    package = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "thunderbird"], capture_output=True,
                             text=True).stdout.strip()
    with open(os.path.join(out, "VERSIONS"), "w") as f:
        f.write("%s (Debian package thunderbird %s)\n" % (version, package))


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else HERE)
    home = tempfile.mkdtemp(prefix="tb-mail-fixture-")
    profile = new_profile(home)

    pop = socketserver.ThreadingTCPServer(("127.0.0.1", 0), PopHandler)
    pop.messages = pop_messages()
    threading.Thread(target=pop.serve_forever, daemon=True).start()

    drop = os.path.join(home, "eml")
    os.makedirs(drop)
    locals_ = []
    for i, (where, data) in enumerate(local_messages()):
        path = os.path.join(drop, "%d.eml" % i)
        with open(path, "wb") as f:
            f.write(data)
        locals_.append([where, path])

    manifest = run_thunderbird(home, profile, SETUP, pop.server_address[1], PASSWORD, locals_, profile)
    keep(home, profile, manifest, os.path.join(out, "base"))
    manifest = run_thunderbird(home, profile, DELETE_AND_COMPACT, DELETED, profile)
    keep(home, profile, manifest, os.path.join(out, "compacted"))
    pop.shutdown()

    write_versions(out)
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
