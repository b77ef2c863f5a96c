// The process-wide cancel flag of the mail and contact sources: a cancel stays visible to every
// poller for at least two seconds.
#pragma once

#include <QDateTime>
#include <QMutex>

class C_KVDataMailCanceler
{
public:
    C_KVDataMailCanceler() = delete;

    static void SetCancel(bool cancel);
    static bool IsCancel();

    static constexpr int kWindowSeconds = 2;

private:
    static bool m_isCancel;
    static QDateTime m_lastCancel;
    static QMutex g_MailCancelMutex;
};
