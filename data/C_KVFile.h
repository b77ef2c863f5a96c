// A file whose first 4 bytes may carry the format identity (application code 1) with the version of
// the content behind it, so that a later program knows which format an older one wrote.
#pragma once

#include <QFile>
#include <QString>

class C_KVFile : public QFile
{
public:
    explicit C_KVFile(const QString& path);
    ~C_KVFile() override;

    // The header's version with the position left at 4; 0 with the position at 0 for a file without
    // a header. The application code is not looked at.
    virtual unsigned char GetVersion();
    // Writes the header at the start; the content the caller writes next follows from byte 4.
    virtual bool SetVersion(unsigned char version);

    static constexpr unsigned char kApp = 1;
};
