#!/usr/bin/env python3
"""Drives a headless Thunderbird through its Marionette port with chrome-privileged scripts.

  tbdrive.py PROFILE import FILE.vcf   imports the vCards into the personal address book
  tbdrive.py PROFILE list NAME NICK DESCRIPTION MAIL...
                                       makes the mailing list NAME of the cards with these addresses
  tbdrive.py PROFILE show              prints each card of the personal address book as it reads it,
                                       then each mailing list with its members
Both end with a clean quit of Thunderbird.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from marionette import Marionette  # noqa: E402

PRELUDE = """
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
const done = arguments[arguments.length - 1];
const book = MailServices.ab.getDirectory("jsaddrbook://abook.sqlite");
"""

IMPORT = PRELUDE + """
const { AddrBookFileImporter } = ChromeUtils.importESModule("resource:///modules/AddrBookFileImporter.sys.mjs");
const file = Cc["@mozilla.org/file/local;1"].createInstance(Ci.nsIFile);
file.initWithPath(arguments[0]);
new AddrBookFileImporter("vcard").startImport(file, book).then(
    () => done(book.childCards.length), e => done("failed: " + e));
"""

LIST = PRELUDE + """
const [name, nick, description, ...mails] = arguments;
const wanted = Cc["@mozilla.org/addressbook/directoryproperty;1"].createInstance(Ci.nsIAbDirectory);
wanted.isMailList = true;
wanted.dirName = name;
wanted.listNickName = nick;
wanted.description = description;
const list = book.addMailList(wanted);
for (const card of book.childCards.filter(c => !c.isMailList && mails.includes(c.primaryEmail)))
    list.addCard(card);
done(list.childCards.length);
"""

SHOW = PRELUDE + """
const lines = book.childCards.filter(card => !card.isMailList).map(card => {
    const v = card.vCardProperties;
    const note = v.getFirstValue("note");
    const tels = v.getAllEntries("tel").map(e => (e.params.type || "") + ":" + e.value);
    return [card.displayName, card.firstName, card.lastName, card.primaryEmail,
            card.emailAddresses.join(","), tels.join(","), note === null ? "" : String(note)];
});
lines.sort();
const lists = book.childNodes.map(list => ["list", list.dirName, list.listNickName, list.description,
    list.childCards.map(card => card.primaryEmail).sort().join(",")]);
lists.sort();
done(lines.concat(lists));
"""


def main():
    profile, command = sys.argv[1], sys.argv[2]
    port_file = os.path.join(profile, "MarionetteActivePort")
    deadline = time.time() + 120
    while not os.path.exists(port_file):
        if time.time() > deadline:
            sys.exit("Thunderbird did not open its Marionette port")
        time.sleep(0.2)
    client = Marionette(int(open(port_file).read()))
    client.send("WebDriver:NewSession", {"capabilities": {}})
    client.send("Marionette:SetContext", {"value": "chrome"})
    client.send("WebDriver:SetTimeouts", {"script": 60000})
    if command == "import":
        result = client.send("WebDriver:ExecuteAsyncScript", {"script": IMPORT, "args": [sys.argv[3]]})
        print("cards in the personal address book:", result["value"])
    elif command == "list":
        result = client.send("WebDriver:ExecuteAsyncScript", {"script": LIST, "args": sys.argv[3:]})
        print("members of the list:", result["value"])
    else:
        for card in client.send("WebDriver:ExecuteAsyncScript", {"script": SHOW, "args": []})["value"]:
            print(json.dumps(card, ensure_ascii=False))
    try:
        client.send("Marionette:Quit", {"flags": ["eAttemptQuit"]})
    except (OSError, RuntimeError, ValueError):
        pass


if __name__ == "__main__":
    main()
