/*
 * Passes both desktop requests on to static helpers; ShowAlert drops the result that tells a
 * dialog from standard error.
 */
#include "platform/gui/C_KVQtDesktop.h"

#include "platform/gui/C_KVPreGuiAlert.h"
#include "platform/gui/C_KVUrlOpener.h"

void C_KVQtDesktop::ShowAlert(const QString& message, const QString& details)
{
    C_KVPreGuiAlert::Show(message, details);
}

bool C_KVQtDesktop::OpenUrl(const QString& text)
{
    return C_KVUrlOpener::Open(text);
}
