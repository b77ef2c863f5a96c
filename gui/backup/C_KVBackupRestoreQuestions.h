// The questions a restore asks the user on its way, each in a skinned message box: a program to
// close or a nearly full disk, a missing drive, mail of clients this computer lacks, the notice
// before restoring over a mobile network, and whether to start while backups are paused. Each
// returns the answer; the Restore tab sends it to the engine.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QString>
#include <QStringList>

class QWidget;

class C_KVBackupRestoreQuestions
{
public:
    // The length of one countdown second in milliseconds (tests shorten it).
    static void SetCountdownTick(int milliseconds);
    static int CountdownTick();

    // The name and message of a "Restoration problem" question; empty for an unknown kind.
    static void ResumeOrCancelTexts(e_KVRestoreMessage message, QString& name, QString& text);
    // True when the restore should not go on: "Cancel " or the end of the 300 s countdown.
    static bool AskResumeOrCancel(e_KVRestoreMessage message);
    // A folder to restore into instead of the missing drive, or the empty text. A chosen folder
    // that is no writable folder is refused with the options dialog's message and asked again.
    static QString AskAlternativePath(const QString& driveError);
    // The list holds only "Mozilla Thunderbird" and "Mac Mail"; "%2" counts every name given.
    static QString MailClientList(const QStringList& names);
    // What to answer ContinueMailRestoration: true to go on without those clients' mail.
    static bool AskMailRestoration(const QStringList& names);
    // The notice before a restore over mobile 3G (3) or roaming (4) when its switch is on and no
    // limit is -1; true when it was shown (and closed).
    static bool ShowNetworkNotice(e_KVNetworkType type);
    // The question while backups are paused; true only for "Yes" (a countdown end is a refusal).
    static bool AskStartWhilePaused(QWidget* parent);
};
