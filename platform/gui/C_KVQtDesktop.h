// The desktop of a program with Qt's widgets: the pre-GUI alert and the URL opener behind the engine's
// desktop interface. A program installs it once at start with SetDesktop.
#pragma once

#include "platform/I_KVDesktop.h"

class C_KVQtDesktop : public I_KVDesktop
{
public:
    void ShowAlert(const QString& message, const QString& details) override;
    bool OpenUrl(const QString& text) override;
};
