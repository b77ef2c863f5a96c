// What the file encrypt and decrypt tools share: the source check, owners of the cipher and of the
// source stream, and the loop that runs the cipher over a file chunk by chunk.
#pragma once

#include "foundation/DesContext.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>

class C_KVDurableFile;
class C_KVTool;

struct s_KVCipherDeleter {
    void operator()(DesContext* ctx) const { CipherFree(ctx); }
};

struct s_KVFileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

using KVCipherPtr = std::unique_ptr<DesContext, s_KVCipherDeleter>;
using KVFilePtr = std::unique_ptr<FILE, s_KVFileCloser>;

// Both tools' error line: the error prefix, then the text.
void KVCipherError(const QString& text);

// False, after "<where> >> can't open source file for read only", when source does not open for reading.
bool KVCipherSourceReadable(const QString& source, const char* where);

// Gets the chunk (its first padded bytes are the cipher's output), the bytes read into it and its
// length padded to whole cipher blocks; false stops the run with failure.
using KVCipherSink = std::function<bool(const unsigned char* chunk, size_t read, size_t padded)>;

// Runs the cipher over the rest of the stream, one chunk of chunkSize bytes after the other, each
// padded with zeros to whole blocks. False when the tool is cancelled, when the sink fails, or on a
// read error (after "<where> >> error while reading input file"); a read error never passes for the
// end of the file.
bool KVCipherChunks(FILE* in, DesContext* ctx, bool encrypt, int chunkSize, bool throttle, const C_KVTool& tool,
    const KVCipherSink& sink, const char* where);

// Opens the source stream and the destination's durable replacement and runs body over them; false
// when either does not open, and after "Error in <where> (<what>)" on an exception.
bool KVCipherFiles(const char* where, const QString& source, const QString& destination,
    const std::function<bool(FILE* in, C_KVDurableFile& out)>& body);
// The same with the source's bytes in memory.
bool KVCipherFiles(const char* where, const QByteArray& source, const QString& destination,
    const std::function<bool(FILE* in, C_KVDurableFile& out)>& body);
