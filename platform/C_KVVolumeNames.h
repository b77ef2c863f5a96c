// The name of the boot volume: the label of the file system mounted on "/", found through the
// udev label links. Empty when the root file system carries no label.
#pragma once

#include <QString>

#include <sys/types.h>

class C_KVVolumeNames
{
public:
    static QString BootVolumeLabel();
    // The label whose link in labelDir names the block device with the given number; "" when none.
    static QString LabelOfDevice(const QString& labelDir, dev_t device);
    // udev writes unsafe bytes of a label as "\xHH"; the label is UTF-8.
    static QString DecodeLabel(const QString& linkName);
};
