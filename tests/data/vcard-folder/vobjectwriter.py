#!/usr/bin/python3
"""Writes two persons with python3-vobject into the folder given, one file each: one whose UID is
126 two-byte characters long (its file name, UID and ".vcf", would be over 255 bytes, so it is named
by a short name), one with an untyped address before the preferred one."""
import os
import sys

import vobject


def person(uid, given, family, mails, note=None):
    card = vobject.vCard()
    card.add("uid").value = uid
    card.add("n").value = vobject.vcard.Name(family=family, given=given)
    card.add("fn").value = f"{given} {family}"
    for address, types in mails:
        email = card.add("email")
        email.value = address
        if types:
            email.type_param = types
    if note is not None:
        card.add("note").value = note
    return card


def main():
    folder = sys.argv[1]
    long_uid = "\u00e9" * 126
    cards = {
        "long-uid.vcf": person(long_uid, "Long", "Uid", [("long@example.org", None)], "Named; not by its UID"),
        "emile.vcf": person("vobject-emile", "\u00c9mile", "Zola",
                            [("emile.first@example.fr", None), ("emile@example.fr", "pref")]),
    }
    for name, card in cards.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as out:
            out.write(card.serialize())


if __name__ == "__main__":
    main()
