// A plain reader of the INI files other programs keep (Firefox's profiles.ini, KDE's kioslaverc): sections
// in file order, values as written, nothing interpreted.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class C_KVIniFile
{
public:
    // False, with nothing loaded, when the file cannot be read.
    bool Load(const QString& path);

    // The sections in the order they first appear.
    QStringList Sections() const;
    // The last value of the key in the section (keys compare case-sensitively), or "" when absent.
    QString Value(const QString& section, const QString& key) const;
    bool Contains(const QString& section, const QString& key) const;

private:
    struct s_Section {
        QString name;
        QList<QPair<QString, QString>> values;
    };
    const s_Section* Find(const QString& section) const;

    QList<s_Section> m_sections;
};
