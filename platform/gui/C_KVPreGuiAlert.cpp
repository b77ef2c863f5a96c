/*
 * Brings an error to the user in a blocking message box where HasDisplay finds one possible, else
 * through WriteAlertToStandardError, and returns which of the two was used.
 */
#include "platform/gui/C_KVPreGuiAlert.h"

#include "platform/I_KVDesktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

bool C_KVPreGuiAlert::HasDisplay()
{
    // Widgets need a QApplication, its thread and a platform that really draws.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    // Read only after the application is known to exist. On the three platforms named below a box
    // would open unseen, and exec would wait for a click that nobody can make.
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal" && platform != "minimalegl";
}

C_KVPreGuiAlert::e_Shown C_KVPreGuiAlert::Show(const QString& message, const QString& details)
{
    if (HasDisplay()) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message, QMessageBox::Ok);
        box.setInformativeText(details);
        box.exec();
        return SHOWN_DIALOG;
    }
    WriteAlertToStandardError(message, details);
    return SHOWN_STDERR;
}
