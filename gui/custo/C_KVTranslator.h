// The one translator of the application: each source text becomes the customisation text
// "IDTS_" + source, with the account's login and backup-set name filled in.
#pragma once

#include <QTranslator>

class C_KVTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit C_KVTranslator(QObject* parent);

    // A null text when the customisation has no non-empty entry, so that Qt shows the source.
    QString translate(
        const char* context, const char* sourceText, const char* disambiguation = nullptr, int n = -1) const override;
};
