// The desktop's default web browser as "xdg-settings get default-web-browser" reports it.
#pragma once

#include "platform/I_KVDefaultBrowser.h"

#include <QProcessEnvironment>

class C_KVXdgDefaultBrowser : public I_KVDefaultBrowser
{
public:
    // Runs xdg-settings with this process's environment as it is at each call.
    C_KVXdgDefaultBrowser();
    // Runs it with the given environment (its PATH is where xdg-settings is looked for).
    explicit C_KVXdgDefaultBrowser(const QProcessEnvironment& env);

    bool Query(QString& application, QString& error, QString& comment) const override;

private:
    bool m_ownEnv;
    QProcessEnvironment m_env;
};
