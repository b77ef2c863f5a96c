// Whether a Thunderbird message to restore is in its folder already, from the folder's message list.
// A restore of many messages into one folder builds that list once per 120 seconds. Used under the
// Thunderbird mail vault's lock, which serialises the memory of the last folder.
#pragma once

#include "sources/mail/C_KVDataMail.h"

#include <QDateTime>
#include <QSet>

class C_KVDataMailThunderbird : public C_KVDataMail
{
public:
    explicit C_KVDataMailThunderbird(const I_KVDataInfo* record);
    ~C_KVDataMailThunderbird() override;

    bool RestoreExist(const QString& folder) override;
    // Whether the folder holds the saved message already with no change but Thunderbird's own: its
    // separator and status lines, or its line ends (a compaction adds status lines to an imported
    // message and may rewrite its line ends, so its size and ID differ).
    bool HoldsChanged(const QString& folder, const QString& savedPath);

    // A message written into a folder since its list was built: the remembered list does not hold
    // it, so it is remembered beside the list until the list is built again.
    static void NoteRestored(const QString& folder, const QString& id);
    // Forgets the last folder, so that the next test builds its list again.
    static void Forget();

    static constexpr int kReuseSeconds = 120;

private:
    // The message list of a folder, built at most once per kReuseSeconds; path is brought to its
    // normal form. Empty when the folder has none.
    static QString ListOf(QString& path);

    static QString m_LastIndexedFolder;
    static QString m_LastIndexedFolderIndex;
    static QDateTime m_LastIndexedTime;
    static QSet<QString> m_RestoredSince;
};
