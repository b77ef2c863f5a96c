#include "service/C_KVDeepwynRequest.h"

#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"

void C_KVDeepwynRequest::AddParam(const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    m_parameters << name << value;
}

void C_KVDeepwynRequest::AddParam(const QString& name, const QStringList& values)
{
    m_parameters << name << Join(values, QLatin1Char(','));
}

void C_KVDeepwynRequest::AddOption(const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    m_options << name << value;
}

void C_KVDeepwynRequest::AddOption(const QString& name, const QStringList& values)
{
    m_options << name << Join(values, QLatin1Char(','));
}

QString C_KVDeepwynRequest::GetZORMITString() const
{
    C_KVFLU flu;
    flu.SetSpecificVersion(kTextVersion);
    flu.SetCommand(m_command);
    flu.AddParam(QStringLiteral("parameters"), m_parameters);
    if (!m_options.isEmpty())
        flu.AddParam(QStringLiteral("options"), m_options);
    return flu.GetFLUString();
}
