/*
 * Puts a message in front of the user by whichever channel works: a modal critical box when the
 * calling thread may use widgets, else the standard error stream. The return value tells the
 * caller which one was taken.
 */
#include "platform/C_KVPreGuiAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

bool C_KVPreGuiAlert::HasDisplay()
{
    // Widgets need a QApplication, its thread and a platform that really draws.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast also gives null for an application object without widget support, not just for a
    // missing one.
    if (!app || QThread::currentThread() != app->thread())
        return false;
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
    const QByteArray text = (message + "\n" + details + "\n").toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    return SHOWN_STDERR;
}
