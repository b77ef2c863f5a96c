// What one layer gives the layers below it, as those see it: a set of parts installed once at
// start-up by the layer's own install call and read without a lock afterwards. A second install, or
// one before the layer below it is in, is an error line and false.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// An error line of the start-up seams ("Where() > what"), with the usual error prefix.
void KVReportSeamError(const QString& text);

template <typename Parts> class C_KVLayerParts
{
public:
    // `who` names the install call in the error lines; `belowInstalled` tells whether the layer the
    // parts sit on is installed already.
    bool Install(const Parts& parts, const char* who, bool belowInstalled)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_parts.load(std::memory_order_acquire)) {
            KVReportSeamError(QString::fromLatin1(who) + QStringLiteral(" > installed twice"));
            return false;
        }
        if (!belowInstalled) {
            KVReportSeamError(QString::fromLatin1(who) + QStringLiteral(" > the layer below is not installed yet"));
            return false;
        }
        m_kept.push_back(std::make_unique<Parts>(parts));
        m_parts.store(m_kept.back().get(), std::memory_order_release);
        return true;
    }

    // Null until installed.
    const Parts* Get() const { return m_parts.load(std::memory_order_acquire); }

    // Takes the parts out (tests, the end of the process). Earlier copies stay alive: another thread
    // may still read one.
    void Uninstall()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_parts.store(nullptr, std::memory_order_release);
    }

private:
    std::mutex m_mutex;
    std::atomic<const Parts*> m_parts { nullptr };
    std::vector<std::unique_ptr<Parts>> m_kept;
};
