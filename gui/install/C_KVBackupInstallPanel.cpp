/*
 * Turns an engine start result into a line of text on the panel and, for merging and unmerging,
 * also starts a timer for another login. When the timer ends, RetryLoginOnError() calls the
 * concrete panel's own RetryLogin(). The timer fires once per start, so a further retry needs a
 * further start result.
 */
#include "gui/install/C_KVBackupInstallPanel.h"

#include "gui/install/C_KVBackupInstallPanelBehavior.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVLabel.h"

#include <QTimer>

C_KVBackupInstallPanel::C_KVBackupInstallPanel()
    : m_retryTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &C_KVBackupInstallPanel::RetryLoginOnError);
}

void C_KVBackupInstallPanel::RetryLoginOnError()
{
    // This slot can also be called directly while the timer is still running; stopping it keeps a
    // second login from following.
    m_retryTimer->stop();
    RetryLogin();
}

void C_KVBackupInstallPanel::SetInstallMessageError(e_KVStart start)
{
    if (!m_messageLine)
        return;
    m_messageLine->setVisible(true);
    switch (int(start)) {
    case KVSTART_LOGIN_REFUSED:
        if (kvinstall::CoreBool("WORKS_WITH_SERVICE_CENTER")) {
            C_KVBackupBehaviorManager* manager = m_behavior ? m_behavior->m_manager : nullptr;
            // Without a controller, or with one that has no manager, the main window's manager is
            // asked. If there is none at all, the user is told that there is no connection.
            if (!manager && m_gui)
                manager = m_gui->GetBehaviorManager();
            const bool online = manager && manager->GetConnexionStatus() == KVNETSTATUS_ONLINE;
            m_messageLine->setText(online ? tr("Service_Center_Password_Changed") : tr("No Internet connection."));
        }
        break;
    case KVSTART_RESTORED_ELSEWHERE:
        m_messageLine->setText(tr("Your backup has been restored on another computer."));
        break;
    case 9:
        m_messageLine->setText(tr("Your backup has been restored on another session."));
        break;
    case KVSTART_REMOVED_ELSEWHERE:
        m_messageLine->setText(tr("Your backup has been removed on another computer."));
        break;
    case KVSTART_BANISHED:
        m_messageLine->setText(tr("Your account is banished."));
        break;
    case KVSTART_MERGING:
        m_messageLine->setText(tr("Merging in process."));
        // Starting a running timer begins its 30 seconds afresh, so repeated results leave one
        // retry pending, not several.
        m_retryTimer->start(kRetryMs);
        break;
    case KVSTART_UNMERGING:
        m_messageLine->setText(tr("Unmerging in process."));
        m_retryTimer->start(kRetryMs);
        break;
    case KVSTART_UNKNOWN_ERROR:
        m_messageLine->setText(tr("Unknow error"));
        break;
    default:
        break;
    }
}
