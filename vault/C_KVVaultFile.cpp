/*
 * Indexes a listing file already on disk by the offset and length of its lines, and sorts the
 * entries by a field read back from it. The constructor borrows an index name from a temporary
 * list, drops that list's files, lets Index write the entries and hands listing and count to
 * TakeOver. MergeSort then reorders the entries in SortBuffer while the text stays on disk. Errors
 * show as report lines, since the constructor returns nothing: the list is then empty or ends
 * early.
 */
#include "vault/C_KVVaultFile.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
void Put32(unsigned char* p, uint32_t value)
{
    // Lowest byte first: 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void DeleteTrace(const QString& path)
{
    if (QFile::remove(path) && KVReportLevel() >= KVREPORT_FULL)
        KVReport(QStringLiteral("FS > C_KVVaultFile::C_KVVaultFile DelFile : ") + path, KVREPORT_FULL, 128, 1);
}

void IndexError(const QString& reason)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("Erreur durant l'indexation du ListVault (")
            + reason + QStringLiteral(")"),
        KVREPORT_ERROR, 2048);
}

// Up to size - 1 bytes, ending after the first line feed: the piece's length, 0 at the end, -1 on error.
long ReadPiece(FILE* file, char* buffer, int size)
{
    long length = 0;
    while (length < size - 1) {
        // One reader per list: the unlocked form saves a lock per byte.
        const int c = getc_unlocked(file);
        // A last line without a line feed is still returned with its length; the next call then
        // gives 0. A read error discards the partial piece.
        if (c == EOF)
            return std::ferror(file) ? -1 : length;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return length;
}
} // namespace

C_KVVaultFile::C_KVVaultFile(const QString& listingPath, bool)
    : StringFile(true, true)
{
    // The temporary list only lends its index name: its own files go at once.
    _close();
    DeleteTrace(nom_fichier());
    DeleteTrace(IndexName());
    Index(listingPath);
}

C_KVVaultFile::~C_KVVaultFile() = default;

void C_KVVaultFile::Index(const QString& listingPath)
{
    // Stays 0 when a file cannot be opened, and for a listing of four bytes or fewer, as seeking
    // past the end succeeds.
    unsigned count = 0;
    FILE* listing = std::fopen(QFile::encodeName(listingPath).constData(), "rb");
    if (!listing) {
        IndexError(QStringLiteral("cannot open ") + listingPath);
    } else if (std::fseek(listing, kIdentitySize, SEEK_SET) != 0) {
        IndexError(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        QFile::remove(IndexName());
        FILE* index = OpenPrivateFile(IndexName(), "wb+");
        if (!index) {
            IndexError(QStringLiteral("cannot create ") + IndexName());
        } else {
            char buffer[kReadBuffer];
            uint64_t offset = kIdentitySize;
            for (;;) {
                // A line of 20000 bytes, for instance, comes as pieces of 16383 and 3617 bytes.
                const long length = ReadPiece(listing, buffer, kReadBuffer);
                if (length < 0) {
                    IndexError(QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                if (length == 0)
                    break;
                // Offsets are stored in 32 bits; the entries written before this point stay
                // counted.
                if (offset + static_cast<uint64_t>(length) > UINT32_MAX) {
                    IndexError(QStringLiteral("listing beyond 4 GiB"));
                    break;
                }
                unsigned char entry[off_size];
                Put32(entry, static_cast<uint32_t>(offset));
                // The length fits two bytes, as a piece has at most 16383: 300 is stored as 2C 01.
                entry[4] = static_cast<unsigned char>(length & 0xFF);
                entry[5] = static_cast<unsigned char>((length >> 8) & 0xFF);
                if (std::fwrite(entry, 1, off_size, index) != off_size) {
                    IndexError(QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                offset += static_cast<uint64_t>(length);
                ++count;
            }
            // Buffered entries may reach the disk only now, so a write error can first show here.
            if (std::fclose(index) != 0)
                IndexError(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (listing)
        std::fclose(listing);
    // Without an index file the list stays closed and empty; otherwise it reads the listing in place.
    TakeOver(listingPath, count);
}

void C_KVVaultFile::MergeSort(unsigned first, unsigned last)
{
    if (first >= last)
        return;
    // Added in 64 bits, so that large indexes do not wrap. As first < last, both halves hold an
    // entry, which the first reads of scratch rely on.
    const unsigned mid = static_cast<unsigned>((static_cast<uint64_t>(first) + last) / 2);
    MergeSort(first, mid);
    MergeSort(mid + 1, last);

    std::vector<pos_fichier>& entries = SortBuffer();
    // The indexes left and right count from the start of this copy: for 4 to 7, mid is 5, leftEnd
    // 2, and out starts at 4.
    const std::vector<pos_fichier> scratch(entries.begin() + first, entries.begin() + last + 1);
    const size_t leftEnd = mid - first + 1;
    size_t left = 0, right = leftEnd, out = first;
    auto fields = [this](const pos_fichier& entry) {
        QString line = _Get(entry);
        SupprEndL(line);
        return Split(line, QLatin1Char('|'));
    };
    // Each candidate's fields are read once, when it becomes a candidate.
    QStringList leftFields = fields(scratch[left]);
    QStringList rightFields = fields(scratch[right]);
    while (left < leftEnd && right < scratch.size()) {
        // A tie or a line with too few fields takes the left entry, which keeps equal names in
        // their order.
        const bool takeRight = leftFields.size() >= 2 && rightFields.size() >= 2
            && QString::compare(leftFields.at(1), rightFields.at(1), CaseSensitivity()) > 0;
        if (takeRight) {
            entries[out++] = scratch[right++];
            if (right < scratch.size())
                rightFields = fields(scratch[right]);
        } else {
            entries[out++] = scratch[left++];
            if (left < leftEnd)
                leftFields = fields(scratch[left]);
        }
    }
    while (left < leftEnd)
        entries[out++] = scratch[left++];
    while (right < scratch.size())
        entries[out++] = scratch[right++];
}
