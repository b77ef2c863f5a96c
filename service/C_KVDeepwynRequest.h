// Builds the text of an FLU service request: a command with alternating name/value lists of
// parameters and options, carried in the form field "ZORMIT".
#pragma once

#include <QString>
#include <QStringList>

class C_KVDeepwynRequest
{
public:
    C_KVDeepwynRequest() = default;

    void SetCommand(const QString& command) { m_command = command; }
    // An empty value adds nothing: the service takes a missing parameter as its default.
    void AddParam(const QString& name, const QString& value);
    // Always added, so that an empty list still reaches the service as an empty value.
    void AddParam(const QString& name, const QStringList& values);
    void AddOption(const QString& name, const QString& value);
    void AddOption(const QString& name, const QStringList& values);
    // Kept for the callers' sake; the request text is always written with version 8.
    void SetSpecificVersion(int version) { m_specificVersion = version; }
    int GetSpecificVersion() const { return m_specificVersion; }

    QString GetZORMITString() const;

    static constexpr int kTextVersion = 8;

private:
    QString m_command;
    QStringList m_parameters;
    QStringList m_options;
    int m_specificVersion = 0;
};
