// The updater: asks the update gate which files to replace, applies the settings it pushes, fetches
// each file compressed, checks its CRC-32 and signature; the update action supplies the three hooks.
#pragma once

#include "data/C_KVDataLoginInfo.h"
#include "foundation/I_KVCommandReceive.h"
#include "service/C_KVNet.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class I_KVUpdateSignIn;

class C_KVUpgrade : public I_KVCommandReceive, public QThread
{
public:
    C_KVUpgrade();
    // Stops (see Stop) and leaves the command switch.
    ~C_KVUpgrade() override;
    C_KVUpgrade(const C_KVUpgrade&) = delete;
    C_KVUpgrade& operator=(const C_KVUpgrade&) = delete;

    bool ReceiveCommand(I_KVCommand* command) override;

    bool Init();
    // Ends the thread and any cycle at its next step (a transfer in progress is cancelled) and waits
    // for the thread; the update action calls it from its own destructor, before its hooks go.
    void Stop();
    void EnableUpdateThread(bool enable, int minutes, bool checkSoon);
    void ChangeFrequency(int minutes);
    // One update cycle; true when files were fetched and verified.
    bool Update(bool requireLogin);
    // One exchange with the update gate; true when at least one file must be fetched and can be written.
    bool CheckForUpdate(bool requireLogin);

    // Whether the file of the update reply must be fetched.
    bool isnewversion(const QString& name, const QString& crc);
    // Fetches and verifies every announced file; true when none failed.
    bool DownloadFiles();
    void CleanPath(const QString& folder, bool onFailure);
    // The version written in a setup file's name ("…setup_v_1.2.3.dmg" gives "1.2.3").
    static QString GetFullVersion(const QString& name);

    // One line of the update gate's reply: a setting ("KEY=VALUE") or an announced file
    // ("FILE=CRC=URL[=SIZE]").
    struct s_ReplyLine {
        bool setting = false;
        QString key;
        QString value;
        QString file;
        QString crc;
        QString url;
        bool hasSize = false;
        quint64 size = 0;
    };
    // The lines of a reply in order, before any of them is checked or applied; markup lines and
    // lines of another form are left out.
    static QList<s_ReplyLine> DecodeReply(const QString& reply);

    // The sign-in the check waits for when it needs a ticket; not owned, null for the command bus.
    void SetSignIn(I_KVUpdateSignIn* signIn) { m_signIn = signIn; }
    // Longest wait for a sign-in before the check goes on without a ticket.
    static constexpr unsigned long kSignInTimeoutMs = 120000;

    QMap<QString, QString> ExpectedCrcs() const;
    QMap<QString, QString> Urls() const;
    quint64 ExpectedSize() const { return m_expectedSize.load(); }
    bool IsInitialised() const { return m_initialised.load(); }
    bool IsEnabled() const { return m_enabled.load(); }

    static constexpr unsigned long kTopic = 0x6004;
    static constexpr unsigned long kTopicError = 0x800;
    static constexpr unsigned long kTopicState = 0x1000000;
    static constexpr uint32_t kStateCannotWrite = 43;

protected:
    void run() override;

    virtual void StartUpdateProcess(bool& proceed) = 0;
    virtual void UpdateBegin(bool& proceed) = 0;
    virtual void UpdateEnd(bool ok) = 0;

    // Blocks the cycle's thread for a back-off or a network wait; cut short when the updater stops.
    virtual void Wait(unsigned long milliseconds);

    // Kept for the hooks of the update action.
    bool m_updateBegun = false;
    bool m_processStarted = false;

private:
    // Reads the setting "LoginInfo" into the login record.
    void ReadLogin();
    void ReadReply(const QString& reply, bool& found);
    // Fetches url into path, up to three attempts; true on success.
    bool Fetch(const QString& url, const QString& path);
    // Fetches and checks the signature of a downloaded copy, keeping it beside the copy.
    bool CheckAuthenticity(const QString& url, const QString& path);
    bool InstallInstallerFile(const QString& file, const QString& downloaded);
    void StopWaits();

    QMap<QString, QString> m_expectedCrc;
    QMap<QString, QString> m_urls;
    mutable QMutex m_hashLock;
    std::atomic<bool> m_initialised { false };
    QString m_updateUrl;
    QString m_releaseID;
    C_KVDataLoginInfo m_login;
    C_KVNet m_net;
    std::atomic<quint64> m_period { 0 };
    std::atomic<bool> m_enabled { true };
    quint64 m_backOff = 1;
    quint32 m_networkWait = 0;
    std::atomic<bool> m_checkSoon { false };
    std::atomic<bool> m_downloading { false };
    std::atomic<quint64> m_expectedSize { 0 };
    std::atomic<bool> m_manualUpgrade { false };
    std::atomic<bool> m_registered { false };
    I_KVUpdateSignIn* m_signIn = nullptr;

    QMutex m_waitLock;
    QWaitCondition m_waitStop;
    bool m_stopping = false;
};
