/*
 * Holds a backup's filter steps and selection steps in order, asks the selection steps whether a
 * record is selected, and saves and restores the whole. Serialize writes two ValueList files under
 * a base path and returns a short text with the type, the base and both step counts; DeSerialize
 * takes that text, loads the files and rebuilds the objects. Objects passed to the Add methods are
 * not deleted here, while rebuilt ones also go into the owned lists that the destructor deletes.
 */
#include "data/C_KVBackupStrategy.h"

#include "data/C_KVMultiSelection.h"
#include "data/I_KVDataFilter.h"
#include "data/ValueList.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {
const QString kGlobalFile = QStringLiteral("GlobalFilter");
const QString kStepFile = QStringLiteral("SelectionList");
constexpr int kCryptVersion = 3;
constexpr unsigned long kErrorTag = 2048;

// Two exports to one base (the model on an action thread, the scheduler on the main thread) must not
// mix their files, nor may a rebuild read half of an export.
QMutex g_exportMutex;

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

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
    // Owned from here, so an object whose own type turns out not to be wanted is deleted on
    // return.
    std::unique_ptr<I_KVSerialize> owned(object);
    if (!wanted(owned->GetType()))
        return nullptr;
    return owned;
}

// Step 2, filter 0 gives 2#0, which cannot clash with the plain key 2 that holds the step's filter
// count.
QString FilterKey(int step, int index)
{
    return QString::number(step) + QLatin1Char('#') + QString::number(index);
}

// Base /b/ and step 1 give /b/#1/, so each selection step gets a base of its own.
QString StepBase(const QString& base, int step)
{
    return base + QLatin1Char('#') + QString::number(step) + QLatin1Char('/');
}
} // namespace

C_KVBackupStrategy::C_KVBackupStrategy() = default;

C_KVBackupStrategy::~C_KVBackupStrategy()
{
    qDeleteAll(m_ownedFilters);
    qDeleteAll(m_ownedSteps);
}

void C_KVBackupStrategy::AddGlobalStep(const QList<I_KVDataFilter*>& filters)
{
    QList<I_KVDataFilter*> step;
    for (I_KVDataFilter* filter : filters) {
        if (filter)
            step.append(filter);
    }
    // Null filters were dropped above, but the step is added even when it ends up empty, so step
    // numbers match the order of the calls.
    m_globalSteps.append(step);
}

void C_KVBackupStrategy::AddStep(C_KVMultiSelection* step)
{
    if (step)
        m_steps.append(step);
}

int C_KVBackupStrategy::selectionsCount() const
{
    int count = 0;
    for (const C_KVMultiSelection* step : m_steps)
        count += step->Count();
    return count;
}

QList<I_KVDataFilter*> C_KVBackupStrategy::GetGlobalFilter(int index) const
{
    return index >= 0 && index < m_globalSteps.size() ? m_globalSteps.at(index) : QList<I_KVDataFilter*>();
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

bool C_KVBackupStrategy::ContainsSelectedData(const I_KVDataInfo* record) const
{
    if (!record)
        return false;
    return std::any_of(m_steps.cbegin(), m_steps.cend(),
        [record](const C_KVMultiSelection* step) { return step->ContainsSelectedData(record); });
}

QString C_KVBackupStrategy::Serialize() const
{
    return Serialize(tmppath());
}

QString C_KVBackupStrategy::Serialize(const QString& base) const
{
    QMutexLocker lock(&g_exportMutex);
    // Two global steps, the first with two filters and the second empty, give the keys 0 = 2, 0#0,
    // 0#1 and 1 = 0.
    ValueList filters(base + kGlobalFile);
    for (int i = 0; i < m_globalSteps.size(); ++i) {
        const QList<I_KVDataFilter*>& step = m_globalSteps.at(i);
        filters[QString::number(i)] = QString::number(step.size());
        for (int k = 0; k < step.size(); ++k)
            filters[FilterKey(i, k)] = step.at(k)->Serialize();
    }
    bool written = filters.Save(true, kCryptVersion);

    ValueList steps(base + kStepFile);
    for (int j = 0; j < m_steps.size(); ++j) {
        // Runs with g_exportMutex held; QMutex is not recursive, so a step must not call back into
        // Serialize or DeSerialize of a strategy.
        const QString step = m_steps.at(j)->Serialize(StepBase(base, j));
        written = written && !step.isEmpty();
        steps[QString::number(j)] = step;
    }
    // Save stands on the left of && so that the second file is written even when something before
    // it failed.
    written = steps.Save(true, kCryptVersion) && written;
    if (!written) {
        ReportError(QStringLiteral("C_KVBackupStrategy::Serialize() > the strategy cannot be written under ") + base);
        return QString();
    }
    return Join({ C_KVSerialize::Serialize(GetType(), 0), base, QString::number(m_globalSteps.size()),
                    QString::number(m_steps.size()) },
        QLatin1Char('|'));
}

// Appends to the current lists and keeps what it has read when it returns false, so start with an
// empty strategy and discard it after a failure.
bool C_KVBackupStrategy::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 4)
        return false;
    const QString& base = fields.at(1);
    const long long globalCount = KVStrToInt(fields.at(2));
    const long long stepCount = KVStrToInt(fields.at(3));

    QMutexLocker lock(&g_exportMutex);
    ValueList filters(base + kGlobalFile);
    if (!filters.Load(true))
        return false;
    // Every step and every entry has its own key, so a count beyond the file's keys comes from a
    // damaged text and could only add empty steps.
    const long long filterKeys = filters.GetKeys().size();
    for (long long i = 0; i < std::min(globalCount, filterKeys); ++i) {
        QList<I_KVDataFilter*> step;
        // A missing count reads as 0, and the step is still appended below, so the numbers of
        // later steps do not shift.
        const long long count = filters.Exists(QString::number(i)) ? KVStrToInt(filters[QString::number(i)]) : 0;
        for (long long k = 0; k < std::min(count, filterKeys); ++k) {
            const QString key = FilterKey(static_cast<int>(i), static_cast<int>(k));
            if (!filters.Exists(key))
                continue;
            std::unique_ptr<I_KVSerialize> object = Rebuild(filters[key], &IsFilter);
            // Null for a missing object as well as for one that is no filter; such an entry is
            // skipped, and the unique_ptr deletes the object. Selection steps are stricter: one
            // that cannot be rebuilt fails the whole load.
            auto* filter = dynamic_cast<I_KVDataFilter*>(object.get());
            if (!filter)
                continue;
            (void)object.release(); // m_ownedFilters owns it now
            step.append(filter);
            m_ownedFilters.append(filter);
        }
        m_globalSteps.append(step);
    }

    ValueList steps(base + kStepFile);
    if (!steps.Load(true))
        return false;
    // Too high a count of filter steps is cut down, but here 3 announced steps with 2 keys in the
    // file end the load.
    if (stepCount > steps.GetKeys().size()) {
        ReportError(QStringLiteral("C_KVBackupStrategy::DeSerialize() > fewer steps than announced under ") + base);
        return false;
    }
    for (long long k = 0; k < stepCount; ++k) {
        const QString key = QString::number(k);
        std::unique_ptr<I_KVSerialize> object = steps.Exists(key)
            ? Rebuild(steps[key], [](int type) { return type == KVTYPE_MULTI_SELECTION; })
            : nullptr;
        if (!object) {
            ReportError(QStringLiteral("C_KVBackupStrategy::DeSerialize() > step ") + key
                + QStringLiteral(" cannot be read under ") + base);
            return false;
        }
        // The cast is valid because Rebuild returned only an object whose GetType is
        // KVTYPE_MULTI_SELECTION.
        auto* step = static_cast<C_KVMultiSelection*>(object.release());
        m_steps.append(step);
        m_ownedSteps.append(step);
    }
    return true;
}
