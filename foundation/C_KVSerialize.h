// The "type=" envelope that opens every object text, and the factory that rebuilds any object from
// its text. Each library registers the builders of its own types, so the factory never links upward.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QString>

class C_KVFLU;

class C_KVSerialize
{
public:
    C_KVSerialize() = delete;

    static QString Serialize(e_KVType type, int version);
    // The same envelope appended to a text that is being written.
    static void AppendHeader(QString& text, e_KVType type, int version);
    static int ExtractType(const QString& text);
    static bool ExtractString(QString& text, e_KVType& type, int& version);
    // Reads the parameters of a text whose envelope must be exactly this type and version.
    static bool ExtractFLU(const QString& text, e_KVType type, int version, C_KVFLU& fields);

    // Rebuilds an object; the caller's text is not changed. On true the caller owns *object.
    static bool BuildOject(QString& text, I_KVSerialize** object);
    // The same for a text that must be of one type: a text of any other type builds nothing (some
    // objects act on files as they are made, which a text read from elsewhere must never cause).
    static bool BuildOjectOfType(QString& text, int type, I_KVSerialize** object);

    // Makes the object of one type from a whole object text (it may change the text), including any
    // legacy conversion of that type; null when the text is refused.
    using Builder = I_KVSerialize* (*)(QString& text);
    // Types that are never rebuilt from text simply have no builder.
    static void RegisterBuilder(int type, Builder builder);
    static void UnregisterBuilder(int type);
};
