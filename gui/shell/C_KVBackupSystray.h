// The application's tray icon: its image tells whether the client is idle, offline, backing up,
// restoring or paused; its tool tip names the connection problem; its menu offers the upload speed,
// Show/Hide and Quit; a click brings the main window up.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/widgets/C_KVAnimatedSystray.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

class C_KVBackupGUI;
class QAction;
class QIcon;
class QMenu;

class C_KVBackupSystray : public C_KVAnimatedSystray
{
    Q_OBJECT
public:
    // Animation states, each the index of an image list.
    enum {
        STATE_IDLE = 0,
        STATE_NO_CONNECTION = 1,
        STATE_BACKUP = 2,
        STATE_BACKUP_PAUSED = 3,
        STATE_RESTORE = 4,
        STATE_RESTORE_PAUSED = 5,
    };

    C_KVBackupSystray();
    ~C_KVBackupSystray() override;

    void SetMainWindow(C_KVBackupGUI* gui) { m_gui = gui; }
    // Until then the Show/Hide and Quit entries do nothing.
    void Activate() { m_activated = true; }
    void SetConnected(e_KVNetworkStatus status);
    void SetHideShowActionText(const QString& text);

    // The engine's behaviours whose signals move the icon and whose Conf receives the upload limit;
    // the constructor connects those of the engine's behaviour manager. Any may be null.
    void ConnectBehaviors(QObject* general, QObject* save, QObject* restore, QObject* conf);

    // Shows a balloon and announces it (there is no tray to show it on every platform).
    void ShowBalloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int ms);

    QMenu* ContextMenu() const { return m_menu; }
    QMenu* BandwidthMenu() const { return m_bandwidth; }
    QAction* HideShowAction() const { return m_hideShow; }
    QList<QAction*> BandwidthActions() const { return m_bandwidthActions; }
    int AnimationState() const { return State(); }
    int UploadLimit() const { return m_uploadLimit; }

signals:
    void BalloonShown(QString title, QString text);

private slots:
    void SystrayClicked(QSystemTrayIcon::ActivationReason reason);
    void ContextActionClicked(QAction* action);
    void ShowBandwidth();
    void ConfUpdate_Bandwith(int upload, int download);
    void GUINotify(e_KVGUINotify value);
    void BackupStarted();
    void BackupEnded();
    void BackupPaused();
    void BackupResumed();
    void RestorationStarted();
    void RestorationEnded(bool cancelled);
    void RestorationPaused();
    void RestorationResumed();

private:
    void HideAction();
    void QuitAction();
    bool Usable() const;
    // Shows the state, or only remembers it while the no-connection state is shown.
    void Move(int state, int whileOffline);

    C_KVBackupGUI* m_gui = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_bandwidth = nullptr;
    QAction* m_hideShow = nullptr;
    QAction* m_quit = nullptr;
    QList<QAction*> m_bandwidthActions;
    QIcon* m_checkIcon = nullptr;
    bool m_activated = false;
    int m_uploadLimit = 0;
    int m_rememberedState = 0;
    QPointer<QObject> m_conf;
};
