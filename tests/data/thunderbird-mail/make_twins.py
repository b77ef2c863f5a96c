#!/usr/bin/env python3
"""Let Debian's Thunderbird write the "twins" mail fixtures of this folder.

A fresh HOME, Thunderbird headless and driven through Marionette (make_fixtures.py):

1. Local Folders with "Inbox", and a second local account "Second Local" with "Kept" and its
   sub-folder "Année". Thunderbird files messages with its own file-message copy; two of them
   are filed twice: "Shared one" into Inbox and Kept, "Shared two" into Inbox and Kept/Année.
2. Thunderbird closed, two mailboxes are put into Local Folders as a user imports an mbox file:
   "Imported" (7 messages with LF line ends and no X-Mozilla-Status lines, as another program
   writes them) and "Quoting" (3 messages with CRLF line ends, quoting and "From " lines in
   their bodies). Thunderbird is started again and reads both. The result is kept as "base".
3. Thunderbird deletes 2 messages of Imported, 1 of Quoting and both of Kept, and compacts
   those folders. The result is kept as "compacted".

Each state comes with "messages.tsv" (folder, message key, store token, size, Message-ID).
Run by hand, not by CI:  python3 make_twins.py [output-folder]
"""

import os
import re
import shutil
import sys
import tempfile

from make_fixtures import keep, message as numbered, new_profile, run_thunderbird, write_versions

HERE = os.path.dirname(os.path.abspath(__file__))


def message(n, subject, **kwargs):
    """A message of make_fixtures.py, dated on a day that exists (its numbers pass 31)."""
    date = b"Date: Mon, %02d Feb 2024 %02d:%02d:00 +0100" % (n % 28 + 1, 8 + n % 10, n * 7 % 60)
    return re.sub(rb"Date: [^\r]*", date, numbered(n, subject, **kwargs), count=1)

FILED = [
    ("Inbox", message(21, "Shared one")),
    ("Inbox", message(22, "Inbox only")),
    ("Inbox", message(23, "Shared two", attach=True)),
    ("Inbox", message(24, "Another inbox one")),
    ("Kept", message(21, "Shared one")),
    ("Kept", message(25, "Kept only")),
    ("Kept/Année", message(23, "Shared two", attach=True)),
]

# Which messages Thunderbird deletes before it compacts, by folder.
DELETED = {
    "Imported": ["<m32@fixture.example>", "<m35@fixture.example>"],
    "Quoting": ["<m42@fixture.example>"],
    "Kept": ["<m21@fixture.example>", "<m25@fixture.example>"],
}


def imported_mbox():
    """An mbox as another mail program writes it: LF line ends, no Mozilla status lines."""
    out = b""
    for n in range(31, 38):
        body = "Imported message %d.\r\n" % n
        if n == 33:
            body = "A line\r\n>From the archive\r\nFrom here\r\n"
        data = message(n, "Imported %d" % n, body=body).replace(b"\r\n", b"\n")
        out += b"From imported@example.org Mon Jan  1 00:00:%02d 2024\n" % n + data.replace(b"\nFrom ", b"\n>From ")
        out += b"\n"
    return out


def quoting_mbox():
    """Messages kept with CRLF line ends, with quoted text and "From " lines in their bodies."""
    out = b""
    for n in range(41, 44):
        body = "On Monday you wrote:\r\n> a quoted line\r\n>> and a deeper one\r\n>From inside\r\nThe answer.\r\n"
        data = message(n, "Quoting %d" % n, body=body)
        out += b"From - Mon Jan  1 00:00:00 2024\r\n" + data + b"\r\n"
    return out


SETUP = r"""
const [locals, profile] = arguments;
const am = MailServices.accounts;
try { am.localFoldersServer; } catch (e) { am.createLocalMailAccount(); }
const second = am.createIncomingServer('nobody', 'second-local', 'none');
second.prettyName = 'Second Local';
const account = am.createAccount();
account.incomingServer = second;
const local = am.localFoldersServer.rootFolder;
const make = async (parent, name) => {
  parent.createSubfolder(name, null);
  await waitFor(() => parent.getChildNamed(name), name);
  return parent.getChildNamed(name);
};
const inbox = await make(local, 'Inbox');
const kept = await make(second.rootFolder, 'Kept');
const annee = await make(kept, 'Année');
const folders = { 'Inbox': inbox, 'Kept': kept, 'Kept/Année': annee };
for (const [where, path] of locals) {
  const file = Cc['@mozilla.org/file/local;1'].createInstance(Ci.nsIFile);
  file.initWithPath(path);
  const [copied, copyFinished] = copyDone();
  MailServices.copy.copyFileMessage(file, folders[where], null, false, 0, '', copied, null);
  await copyFinished;
}
return manifest(profile);
"""

READ_IMPORTED = r"""
const [profile] = arguments;
const local = MailServices.accounts.localFoldersServer.rootFolder;
for (const [name, count] of [['Imported', 7], ['Quoting', 3]]) {
  await waitFor(() => local.getChildNamed(name), name);
  const f = local.getChildNamed(name);
  let ready = false;
  const listener = { OnStartRunningUrl() {}, OnStopRunningUrl() { ready = true; } };
  try { f.QueryInterface(Ci.nsIMsgLocalMailFolder).getDatabaseWithReparse(listener, null); ready = true; }
  catch (e) {}
  await waitFor(() => ready && f.getTotalMessages(false) == count, 'the messages of ' + name);
}
return manifest(profile);
"""

DELETE_AND_COMPACT = r"""
const [deleted, profile] = arguments;
for (const [leaf, ids] of Object.entries(deleted)) {
  const folder = allFolders().find(f => f.filePath.leafName == leaf);
  const before = folder.getTotalMessages(false);
  const doomed = [...folder.messages].filter(h => ids.includes('<' + h.messageId + '>'));
  if (doomed.length != ids.length) throw new Error(leaf + ': found ' + doomed.length + ' of the messages to delete');
  const [gone, goneDone] = copyDone();
  folder.deleteMessages(doomed, null, true, false, gone, false);
  await Promise.race([goneDone, waitFor(() => folder.getTotalMessages(false) == before - ids.length, 'deletion')]);
  const [compacted, compactDone] = urlDone();
  folder.compact(compacted, null);
  await compactDone;
}
return manifest(profile);
"""


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "twins"))
    home = tempfile.mkdtemp(prefix="tb-twins-fixture-")
    profile = new_profile(home)

    drop = os.path.join(home, "eml")
    os.makedirs(drop)
    filed = []
    for i, (where, data) in enumerate(FILED):
        path = os.path.join(drop, "%d.eml" % i)
        with open(path, "wb") as f:
            f.write(data)
        filed.append([where, path])
    run_thunderbird(home, profile, SETUP, filed, profile)

    local = os.path.join(profile, "Mail", "Local Folders")
    with open(os.path.join(local, "Imported"), "wb") as f:
        f.write(imported_mbox())
    with open(os.path.join(local, "Quoting"), "wb") as f:
        f.write(quoting_mbox())
    manifest = run_thunderbird(home, profile, READ_IMPORTED, profile)
    keep(home, profile, manifest, os.path.join(out, "base"))
    manifest = run_thunderbird(home, profile, DELETE_AND_COMPACT, DELETED, profile)
    keep(home, profile, manifest, os.path.join(out, "compacted"))

    write_versions(out)
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
