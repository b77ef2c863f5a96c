/*
 * Loads an INI file into a list of sections, each holding its key and value pairs in file order,
 * which the lookups then search linearly. Repeated headers of one name add to the same section,
 * while repeated keys are all kept and settled at lookup.
 */
#include "platform/C_KVIniFile.h"

#include <QFile>
#include <QTextStream>

bool C_KVIniFile::Load(const QString& path)
{
    // Cleared before the file is opened, so a failed load leaves nothing of an earlier file
    // behind.
    m_sections.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    s_Section* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            // The pointer is looked up afresh at each header, and sections are appended just here,
            // so it does not outlive a change to the list.
            current = nullptr;
            for (s_Section& section : m_sections)
                if (section.name == name)
                    current = &section;
            if (!current) {
                m_sections.append({ name, {} });
                current = &m_sections.last();
            }
            continue;
        }
        // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c". A line starting
        // with "=" has no key.
        const int equal = line.indexOf(QLatin1Char('='));
        // Lines before the first section and lines without "=" carry nothing we read.
        if (!current || equal <= 0)
            continue;
        current->values.append({ line.left(equal).trimmed(), line.mid(equal + 1).trimmed() });
    }
    return true;
}

QStringList C_KVIniFile::Sections() const
{
    QStringList names;
    for (const s_Section& section : m_sections)
        names << section.name;
    return names;
}

// The result points into m_sections and is valid until the next Load.
const C_KVIniFile::s_Section* C_KVIniFile::Find(const QString& section) const
{
    for (const s_Section& candidate : m_sections)
        if (candidate.name == section)
            return &candidate;
    return nullptr;
}

QString C_KVIniFile::Value(const QString& section, const QString& key) const
{
    const s_Section* found = Find(section);
    if (!found)
        return QString();
    // Searching from the back lets the last duplicate win.
    for (auto it = found->values.crbegin(); it != found->values.crend(); ++it)
        if (it->first == key)
            return it->second;
    return QString();
}

// Tells a key with an empty value from an absent one, which Value cannot.
bool C_KVIniFile::Contains(const QString& section, const QString& key) const
{
    const s_Section* found = Find(section);
    if (!found)
        return false;
    for (const auto& value : found->values)
        if (value.first == key)
            return true;
    return false;
}
