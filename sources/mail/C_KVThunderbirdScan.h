// The message list of one mail-client folder: one line per message of its mbox ("offset|date|subject|
// sender|attachment|size|mbox"), built from the mbox's header blocks and its summary, and kept in
// "MailsData" with an encrypted index so that an unchanged folder is never read again and a grown one
// only from where its list ended.
#pragma once

#include <QString>

class C_KVThunderbirdScan
{
public:
    virtual ~C_KVThunderbirdScan() = default;

    // folder: the logical folder, rewritten into its normal form. True with listPath naming the
    // folder's list, complete unless the mail-cancel flag stopped the scan; false when no usable list
    // exists (listPath may then name a new, empty or partial list). slowDown paces the work.
    bool GetThunderbirdMessageList(QString& folder, QString& listPath, bool slowDown);

    // Where the lists and their index live, ending with "/".
    static QString ListFolder();
    static QString IndexPath();

    // Field 2 of a message without a readable date.
    static const char* const kNoDate;
};
