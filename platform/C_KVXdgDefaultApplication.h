// The desktop's default application of a scheme as "xdg-mime query default x-scheme-handler/<scheme>"
// names it. Applications the client knows come back as the application folder it recognises them by
// (a Thunderbird entry as ".../Thunderbird.app/"); any other as its desktop entry's name.
#pragma once

#include "platform/I_KVDefaultApplication.h"

#include <QProcessEnvironment>

class C_KVXdgDefaultApplication : public I_KVDefaultApplication
{
public:
    // Runs xdg-mime with this process's environment as it is at each call.
    C_KVXdgDefaultApplication();
    // Runs it with the given environment (its PATH is where xdg-mime is looked for).
    explicit C_KVXdgDefaultApplication(const QProcessEnvironment& env);

    bool Query(const QString& scheme, QString& application, QString& error) const override;

    // The application path a desktop entry stands for.
    static QString ApplicationPath(const QString& entry);

private:
    bool m_ownEnv;
    QProcessEnvironment m_env;
};
