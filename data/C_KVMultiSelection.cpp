/*
 * Makes several selections answer as one: a record is selected when at least one member selects
 * it. AddSelection only borrows its argument, while selections read by DeSerialize are owned
 * through m_owned; m_members points at both kinds in the order they were added. Serialize writes
 * each member to files of its own and returns a text that names them, so those files must still be
 * there when DeSerialize reads the text.
 */
#include "data/C_KVMultiSelection.h"

#include "data/I_KVDataFilter.h"
#include "data/I_KVDataInfoSelection.h"
#include "data/KVSelectionMaker.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

#include <algorithm>

namespace {
bool HasEntries(I_KVDataInfoSelection* selection)
{
    return !selection->GetIncludeList().isEmpty() || !selection->GetCanIncludeList().isEmpty();
}

QString MemberFile(const QString& base, const QString& suffix)
{
    return base + QStringLiteral("select") + suffix;
}
} // namespace

C_KVMultiSelection::C_KVMultiSelection() = default;

C_KVMultiSelection::~C_KVMultiSelection() = default;

I_KVDataInfoSelection* C_KVMultiSelection::GetSelection(int index) const
{
    return index >= 0 && index < Count() ? m_members[static_cast<size_t>(index)] : nullptr;
}

bool C_KVMultiSelection::AddSelection(I_KVDataInfoSelection* selection)
{
    if (!selection)
        return false;
    // An empty selection is left out but still reported as accepted; false is for null alone.
    if (HasEntries(selection))
        m_members.push_back(selection);
    return true;
}

bool C_KVMultiSelection::IsSelected(const I_KVDataInfo* record) const
{
    if (!record)
        return false;
    return std::any_of(m_members.cbegin(), m_members.cend(),
        [record](I_KVDataInfoSelection* member) { return member->GetSelectedStatus(record) == KVFILTER_SELECTED; });
}

long C_KVMultiSelection::GetSelID(const I_KVDataInfo* record) const
{
    if (!record)
        return -1;
    // Members are asked in the order they were added, so when two of them select the record the
    // earlier one's ID is returned.
    for (I_KVDataInfoSelection* member : m_members) {
        if (member->GetSelectedStatus(record) == KVFILTER_SELECTED)
            return member->GetID();
    }
    return -1;
}

bool C_KVMultiSelection::ContainsSelectedData(const I_KVDataInfo* record) const
{
    if (!record)
        return false;
    return std::any_of(m_members.cbegin(), m_members.cend(), [record](I_KVDataInfoSelection* member) {
        // The second test covers a record that is not selected itself, such as a folder with an
        // included child.
        return member->GetSelectedStatus(record) == KVFILTER_SELECTED || member->HasChildrenInclude(record);
    });
}

bool C_KVMultiSelection::IsSelectionEmpty() const
{
    // AddSelection looks at the lists only when a member is added; a borrowed one can be emptied
    // later, so they are looked at again.
    return std::none_of(m_members.cbegin(), m_members.cend(), &HasEntries);
}

QString C_KVMultiSelection::Serialize() const
{
    return Serialize(tmppath());
}

QString C_KVMultiSelection::Serialize(const QString& base) const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), base, QString::number(m_members.size()) };
    bool written = true;
    for (I_KVDataInfoSelection* member : m_members) {
        const QString id = QString::number(member->GetID());
        // The call stands before the &&, so the remaining members are still written after one has
        // failed; the result is then an empty text.
        written = member->ToFiles(MemberFile(base, id)) && written;
        // Entered twice because DeSerialize reads the file suffix and the ID to restore from
        // separate fields. Members 5 and 9 give a count of 2 followed by 5, 5, 9, 9.
        fields << id << id;
    }
    return written ? Join(fields, QLatin1Char('|')) : QString();
}

bool C_KVMultiSelection::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 3)
        return false;
    const QString& base = fields.at(1);
    const long long count = KVStrToInt(fields.at(2));
    if (count <= 0)
        return true;
    // Each member takes two fields after the first three, so 7 fields hold at most (7 - 3) / 2 = 2
    // members. A larger count is refused before a file is read, which also keeps the indexes below
    // in range.
    if (count > (fields.size() - 3) / 2)
        return false;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<I_KVDataInfoSelection> selection(NewDataInfoSelection());
        // Members read before a failing one stay in the group.
        if (!selection || !selection->FromFiles(MemberFile(base, fields.at(3 + 2 * i))))
            return false;
        selection->SetID(static_cast<long>(KVStrToInt(fields.at(4 + 2 * i))));
        // The raw pointer is taken before the move; moving a unique_ptr leaves the object where it
        // is, so the pointer in m_members stays valid.
        AddSelection(selection.get());
        m_owned.push_back(std::move(selection));
    }
    return true;
}
