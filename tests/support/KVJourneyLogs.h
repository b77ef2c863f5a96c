// What a journey through the whole client prints when it fails: the client's log and the stand-in's
// output, each secret written "****".
#pragma once

#include "tests/support/KVReportCapture.h"

#include <QStringList>

#include <iostream>

namespace kvtest {

inline QString Masked(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("****"));
    return text;
}

inline void PrintJourneyLogs(const C_KVReportCapture* capture, const QString& standinOutput, const QStringList& secrets)
{
    std::cout << "---- client log ----" << std::endl;
    if (capture)
        for (const QString& line : capture->Texts())
            std::cout << Masked(line, secrets).toStdString() << std::endl;
    std::cout << "---- stand-in ----" << std::endl << Masked(standinOutput, secrets).toStdString() << std::endl;
}

} // namespace kvtest
