// The read-only core options of one build (product names, service addresses, version, defaults of the
// user settings, feature switches), read once from "CoreConf.ini" and looked up by name and kind.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class C_KVJsonObject;

class C_KVCoreOption
{
public:
    // Null when the folder's "CoreConf.ini" does not exist or cannot be read; otherwise a new object
    // owned by the caller, whose GetError() tells whether the file was valid.
    static C_KVCoreOption* CreateCoreOption(const QString& folder);

    // Fills the options from a parsed file; a null root gives no options and no error.
    explicit C_KVCoreOption(const C_KVJsonObject* root);
    ~C_KVCoreOption();
    C_KVCoreOption(const C_KVCoreOption&) = delete;
    C_KVCoreOption& operator=(const C_KVCoreOption&) = delete;

    QString GetError() const { return m_error; }

    // Each looks only among the options of its own kind; an absent option reads as false, 0, 0.0 or
    // "" except for the few switches whose absence must not weaken security (see GetBool).
    bool GetBool(const QString& name) const;
    int GetInt(const QString& name) const;
    double GetDouble(const QString& name) const;
    QString GetString(const QString& name) const;
    // An array or object option; the options keep ownership.
    C_KVJsonObject* GetObject(const QString& name) const;

    // True and the value when the option exists with that kind; otherwise false, value untouched.
    bool GetBool(const QString& name, bool& value) const;
    bool GetInt(const QString& name, int& value) const;
    bool GetDouble(const QString& name, double& value) const;
    bool GetString(const QString& name, QString& value) const;

    bool Exists(const QString& name) const;

    QStringList GetBoolKeys() const { return m_bools.keys(); }
    QStringList GetIntKeys() const { return m_ints.keys(); }
    QStringList GetDoubleKeys() const { return m_doubles.keys(); }
    QStringList GetStringKeys() const { return m_strings.keys(); }
    QStringList GetOtherKeys() const { return m_others.keys(); }

    // The option as text, for the layers below the application centre: "1"/"0" for a boolean, the
    // decimal number, the string itself, the JSON text of an array or object; "" when absent, except
    // that an absent switch with a safe default gives that default ("1").
    QString GetText(const QString& name) const;

    // Absent booleans that read as true: TLS host verification stays on unless the file turns it off.
    static bool AbsentBoolDefault(const QString& name);

private:
    QString m_error;
    QMap<QString, bool> m_bools;
    QMap<QString, int> m_ints;
    QMap<QString, double> m_doubles;
    QMap<QString, QString> m_strings;
    QMap<QString, C_KVJsonObject*> m_others;
};
