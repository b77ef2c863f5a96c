#include "data/C_KVBackupStrategy.h"

#include "data/C_KVMultiSelection.h"
#include "data/ValueList.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace {
const QString kGlobalFile = QStringLiteral("GlobalFilter");
const QString kStepFile = QStringLiteral("SelectionList");
constexpr int kCryptVersion = 3;

bool IsFilter(int type)
{
    return type == KVTYPE_FILTER_EXTENSION || type == KVTYPE_FILTER_SIZE || type == KVTYPE_FILTER_EXCLUDE_EXTENSION;
}

// The object of an entry's text when it is of the wanted family; null otherwise.
std::unique_ptr<I_KVSerialize> Rebuild(const QString& entry, bool (*wanted)(int type))
{
    QString text = entry;
    if (!wanted(C_KVSerialize::ExtractType(text)))
        return nullptr;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(text, &object))
        return nullptr;
    std::unique_ptr<I_KVSerialize> owned(object);
    if (!wanted(owned->GetType()))
        return nullptr;
    return owned;
}

QString FilterKey(int step, int index)
{
    return QString::number(step) + QLatin1Char('#') + QString::number(index);
}
} // namespace

C_KVBackupStrategy::C_KVBackupStrategy() = default;

C_KVBackupStrategy::~C_KVBackupStrategy()
{
    qDeleteAll(m_ownedFilters);
    qDeleteAll(m_ownedSteps);
}

void C_KVBackupStrategy::AddGlobalStep(const QList<I_KVSerialize*>& filters)
{
    QList<I_KVSerialize*> step;
    for (I_KVSerialize* filter : filters) {
        if (filter)
            step.append(filter);
    }
    m_globalSteps.append(step);
}

void C_KVBackupStrategy::AddStep(C_KVMultiSelection* step)
{
    if (step)
        m_steps.append(step);
}

QList<I_KVSerialize*> C_KVBackupStrategy::GetGlobalFilter(int index) const
{
    return index >= 0 && index < m_globalSteps.size() ? m_globalSteps.at(index) : QList<I_KVSerialize*>();
}

C_KVMultiSelection* C_KVBackupStrategy::GetMultiSelection(int index) const
{
    return index >= 0 && index < m_steps.size() ? m_steps.at(index) : nullptr;
}

bool C_KVBackupStrategy::IsSelected(const I_KVDataInfo* record) const
{
    if (!record)
        return false;
    return std::any_of(m_steps.cbegin(), m_steps.cend(),
        [record](const C_KVMultiSelection* step) { return step->IsSelected(record); });
}

QString C_KVBackupStrategy::Serialize() const
{
    return Serialize(tmppath());
}

QString C_KVBackupStrategy::Serialize(const QString& base) const
{
    ValueList filters(base + kGlobalFile);
    for (int i = 0; i < m_globalSteps.size(); ++i) {
        const QList<I_KVSerialize*>& step = m_globalSteps.at(i);
        filters[QString::number(i)] = QString::number(step.size());
        for (int k = 0; k < step.size(); ++k)
            filters[FilterKey(i, k)] = step.at(k)->Serialize();
    }
    filters.Save(true, kCryptVersion);

    // The steps keep naming the member files they were read from.
    ValueList steps(base + kStepFile);
    for (int j = 0; j < m_steps.size(); ++j)
        steps[QString::number(j)] = m_steps.at(j)->Serialize();
    steps.Save(true, kCryptVersion);

    return Join({ C_KVSerialize::Serialize(GetType(), 0), base, QString::number(m_globalSteps.size()),
                    QString::number(m_steps.size()) },
        QLatin1Char('|'));
}

bool C_KVBackupStrategy::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 4)
        return false;
    const QString base = fields.at(1);
    const long long globalCount = KVStrToInt(fields.at(2));
    const long long stepCount = KVStrToInt(fields.at(3));

    ValueList filters(base + kGlobalFile);
    if (!filters.Load(true))
        return false;
    // Every step and every entry has its own key, so a count beyond the file's keys comes from a
    // damaged text and could only add empty steps.
    const long long filterKeys = filters.GetKeys().size();
    for (long long i = 0; i < std::min(globalCount, filterKeys); ++i) {
        QList<I_KVSerialize*> step;
        const long long count = filters.Exists(QString::number(i)) ? KVStrToInt(filters[QString::number(i)]) : 0;
        for (long long k = 0; k < std::min(count, filterKeys); ++k) {
            const QString key = FilterKey(static_cast<int>(i), static_cast<int>(k));
            if (!filters.Exists(key))
                continue;
            std::unique_ptr<I_KVSerialize> filter = Rebuild(filters[key], &IsFilter);
            if (!filter)
                continue;
            step.append(filter.get());
            m_ownedFilters.append(filter.release());
        }
        m_globalSteps.append(step);
    }

    ValueList steps(base + kStepFile);
    if (!steps.Load(true))
        return false;
    for (long long k = 0; k < std::min<long long>(stepCount, steps.GetKeys().size()); ++k) {
        const QString key = QString::number(k);
        if (!steps.Exists(key))
            continue;
        std::unique_ptr<I_KVSerialize> object
            = Rebuild(steps[key], [](int type) { return type == KVTYPE_MULTI_SELECTION; });
        if (!object)
            continue;
        auto* step = static_cast<C_KVMultiSelection*>(object.release());
        m_steps.append(step);
        m_ownedSteps.append(step);
    }
    return true;
}
