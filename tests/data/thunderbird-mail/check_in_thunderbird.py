#!/usr/bin/env python3
"""Open a Thunderbird profile folder in the real Thunderbird, headless, and print what it sees.

The folder is the one that holds profiles.ini (~/.thunderbird/), for example the restored profile
that the mail end-to-end tests leave in $KV_THUNDERBIRD_KEEP when that variable is set:

    KV_THUNDERBIRD_KEEP=/tmp/restored build/tests/sources_e2e_tst_sourcese2e \
        --gtest_filter='ThunderbirdRealMailEndToEnd.*'
    python3 check_in_thunderbird.py /tmp/restored/EveryMessageIsListedOnceAndComesBackByteForByte

Thunderbird works on a copy in a fresh HOME. A summary that no longer matches its mbox (a restore
appends to the mbox only) is rebuilt by Thunderbird from the mbox, as at its next start; then every
message of every local folder is printed as Thunderbird reads it. Run by hand, not by CI.
"""

import configparser
import os
import shutil
import sys
import tempfile

from make_fixtures import run_thunderbird

LIST = r"""
const lines = [];
for (const f of allFolders()) {
  if (f.isServer) continue;
  let ready = false;
  const listener = { OnStartRunningUrl() {}, OnStopRunningUrl() { ready = true; } };
  try {
    f.QueryInterface(Ci.nsIMsgLocalMailFolder).getDatabaseWithReparse(listener, null);
    ready = true;
  } catch (e) {
    lines.push('(' + f.filePath.leafName + ': summary out of date, Thunderbird rebuilds it from the mbox)');
  }
  await waitFor(() => ready, 'the summary of ' + f.filePath.leafName);
  const messages = [...f.messages];
  lines.push(f.server.prettyName + '/' + f.filePath.leafName + ': ' + messages.length + ' messages');
  for (const h of messages)
    lines.push('  key ' + h.messageKey + ' at ' + h.storeToken + ' size ' + h.messageSize + ' <' + h.messageId
      + '> ' + h.mime2DecodedSubject + ' (' + h.mime2DecodedAuthor + ')');
}
return lines.join('\n');
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="tb-mail-check-")
    base = os.path.join(home, ".thunderbird")
    shutil.copytree(source, base)
    ini = configparser.ConfigParser()
    ini.read(os.path.join(base, "profiles.ini"))
    profile = os.path.join(base, ini["Profile0"]["Path"])
    print(run_thunderbird(home, profile, LIST))
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
