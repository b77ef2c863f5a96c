// The process every client-side harness runs in: a scratch HOME of its own (in memory where the
// machine has /dev/shm), a report sink that builds every line and drops it, and the record types
// registered with the object factory.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Once per process, from LLVMFuzzerInitialize.
void KVFuzzSetUp();
// A path below the scratch folder.
QString KVFuzzScratch(const QString& name);
// Replaces the file with exactly these bytes; false when it cannot be written.
bool KVFuzzWriteFile(const QString& path, const uint8_t* data, size_t size);
bool KVFuzzWriteFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it does not open.
QByteArray KVFuzzReadFile(const QString& path);
