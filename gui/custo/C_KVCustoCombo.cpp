/*
 * Adds an optional list of texts to the widget skin and leaves the checking and reading of that
 * list to C_KVCustoStrList.
 */
#include "gui/custo/C_KVCustoCombo.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kValues = QStringLiteral("values");
}

QString C_KVCustoCombo::Parse() const
{
    QString error = ParseAs(QStringLiteral("combo"));
    if (!error.isEmpty())
        return error;
    C_KVJsonObject* values = m_node->GetObjectValue(kValues);
    if (!values)
        return QString();
    error = C_KVCustoStrList(values).GetError();
    if (error.isEmpty())
        return error;
    // The list's own message may say "strlist"; the replacement makes it name the member "values"
    // instead.
    return QLatin1String("combo ") + error.replace(QLatin1String("strlist"), kValues);
}

QStringList C_KVCustoCombo::values(bool& present) const
{
    C_KVJsonObject* member = Member(kValues);
    // Tells only that the member exists: a malformed list gives true with an empty result.
    present = member != nullptr;
    const C_KVCustoStrList list(member);
    return list.isValid() ? list.strlist() : QStringList();
}

C_KVCustoStrList C_KVCustoCombo::values() const
{
    const C_KVCustoStrList list(Member(kValues));
    return C_KVCustoStrList(list);
}

void C_KVCustoCombo::SetValues(const QStringList& values)
{
    // Tested before building, so no array is allocated for a value that has not been validated.
    if (!m_validated)
        return;
    C_KVJsonObject* array = C_KVJsonObject::NewArray();
    for (const QString& text : values)
        array->AppendToArray(text);
    SetMember(kValues, array);
}

void C_KVCustoCombo::SetValues(C_KVJsonObject* values)
{
    SetMember(kValues, values);
}

bool C_KVCustoCombo::operator==(const C_KVCustoCombo& other) const
{
    // values is overloaded, so the template arguments are spelled out to pick the getter that
    // returns a QStringList.
    return C_KVCustoWidget::operator==(other)
        && kvcusto::SameMember<C_KVCustoCombo, QStringList>(*this, other, &C_KVCustoCombo::values);
}
