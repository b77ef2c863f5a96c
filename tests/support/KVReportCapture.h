// Collects every log line while it lives, so tests can check the texts components report.
#pragma once

#include "foundation/KVReport.h"

#include <QMutex>
#include <QStringList>

class C_KVReportCapture : public I_KVReportSink
{
public:
    struct Line {
        QString text;
        e_KVReportType level;
        unsigned long tag;
    };

    C_KVReportCapture();
    ~C_KVReportCapture() override;

    void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) override;

    QList<Line> Lines() const;
    QStringList Texts() const;
    // True when some line contains the fragment.
    bool Contains(const QString& fragment) const;
    void Clear();

private:
    mutable QMutex m_mutex;
    QList<Line> m_lines;
};
