#include "foundation/KVMachineID.h"

#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVReport.h"
#include "platform/I_KVHardwareIdentity.h"

#include <QMap>

namespace {
// Fixed by the version-3 crypt-buffer format: buffers keyed with other values cannot be read.
constexpr quint32 kHashStart = 5381;
constexpr quint32 kHashMultiplier = 33;
// Local kind: written to disk, not mirrored with the service.
constexpr int kConfLocal = 3;
const char* const kMachineIdKey = "MachineUniqueID";
} // namespace

QString GetVolumeOneSerial()
{
    const I_KVHardwareIdentity* identity = GetHardwareIdentity();
    QString serial = identity->PlatformSerial();
    if (!serial.isEmpty())
        return serial;

    KVReport("GetVolumeSerial() > use mac address", KVREPORT_PRIMARY, 1);
    QByteArray address;
    const I_KVHardwareIdentity::e_AddressResult result = identity->PrimaryEthernetAddress(address);
    if (result == I_KVHardwareIdentity::ADDRESS_LIST_FAILED) {
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "IOServiceGetMatchingServices returned error", KVREPORT_ERROR, 2048);
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "FindEthernetInterfaces returned error", KVREPORT_ERROR, 2048);
    }
    if (result != I_KVHardwareIdentity::ADDRESS_FOUND || address.size() != 6) {
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "GetMACAddress returned error", KVREPORT_ERROR, 2048);
        return QString();
    }
    return QString::fromLatin1(address.toHex());
}

QString GetVolumeSerial()
{
    // A map keeps the texts in code-unit order, so the first of equal counts wins.
    QMap<QString, int> counts;
    for (int i = 0; i < 50; ++i)
        ++counts[GetVolumeOneSerial()];
    QString best;
    int bestCount = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

QString CalcStrHash(const QString& text)
{
    quint32 hash = kHashStart;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // Latin-1 codes as signed bytes (128 to 255 count negative); anything beyond Latin-1 is 0.
        const qint32 value = code < 256 ? static_cast<signed char>(static_cast<unsigned char>(code)) : 0;
        hash = hash * kHashMultiplier + static_cast<quint32>(value);
    }
    return QString::number(static_cast<qint32>(hash));
}

QString GetOldMachineID()
{
    static const QString serial = GetVolumeSerial();
    return CalcStrHash(serial);
}

QString GetMachineID()
{
    I_KVCentreAccess* centre = GetCentreAccess();
    if (centre) {
        QString stored = centre->GetConfValue(kMachineIdKey);
        if (!stored.isEmpty())
            return stored;
    }
    // Read afresh: the cache of GetOldMachineID follows the hardware, the identifier must not.
    QString id = "KV" + GetVolumeSerial();
    if (centre)
        centre->SetConfValue(kMachineIdKey, id, kConfLocal);
    return id;
}
