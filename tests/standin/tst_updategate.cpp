// The stand-in's update gate: the announcement of the files of its "update" folder (CRC-32, where
// the gzip copy is, size) and of its pushed settings, with "=" doubled inside pieces; the compressed
// copies and the signatures it serves; names that would leave the folder refused.
#include "tests/support/KVStandinLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}

QByteArray PostRaw(const QString& url, const QByteArray& body)
{
    // A failed transfer gives "no answer", so it cannot pass for the empty reply that one test
    // expects.
    QByteArray reply;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // libcurl does not copy the body and takes its length up to the first zero byte; the array has
    // to live until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (curl_easy_perform(curl) != CURLE_OK)
        reply = "no answer";
    curl_easy_cleanup(curl);
    return reply;
}

bool Write(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders too, so "Installer/KVInstaller" needs no preparation.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Gunzip(const QByteArray& compressed)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/file.gz";
    if (!Write(path, compressed))
        return "unwritten";
    QProcess gzip;
    gzip.start("gzip", { "-dc", path });
    // A missing gzip program also ends here, as a process that never started cannot finish.
    if (!gzip.waitForFinished(20000) || gzip.exitCode() != 0)
        return "not gzip";
    return gzip.readAllStandardOutput();
}

QString Crc(const QByteArray& bytes)
{
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    // A dollar sign and eight upper-case hex digits, padded with zeros: a sum of 0x1a2b gives
    // "$00001A2B".
    return QString("$%1").arg(qulonglong(crc), 8, 16, QChar('0')).toUpper();
}

class UpdateGateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString(); }
    QString Gate() const { return m_standin.GateUrl("gate/current.php"); }
    QString Update(const QString& name) const { return m_standin.DataDir() + "/update/" + name; }

    C_KVStandinLauncher m_standin;
};

TEST_F(UpdateGateTest, AnnouncesSettingsThenEachFileWithItsCrcUrlAndSize)
{
    EXPECT_EQ(PostRaw(Gate(), "rel=1&login="), QByteArray()) << "nothing to offer yet";
    const QByteArray program = "program bytes";
    const QByteArray tool = QByteArray(70000, 'k') + "tail";
    ASSERT_TRUE(Write(Update("KVBackup"), program));
    ASSERT_TRUE(Write(Update("KVBackup.sig"), "signature"));
    ASSERT_TRUE(Write(Update("Installer/KVInstaller"), tool));
    // The line end \r\n is announced as \n, the second "=" of "odd=a=b" is doubled as part of the
    // value, and the line without "=" is left out.
    ASSERT_TRUE(
        Write(m_standin.DataDir() + "/update-settings.txt", "upgrade_every_min=60\r\nodd=a=b\nnot a setting\n"));

    // Inside a piece, the "=" of the URL travels doubled.
    const QString base = QString(Gate() + "?file=").replace("=", "==");
    // The settings come first, then the files by name. The sum and the size are those of the
    // uncompressed file, 70004 and 13 bytes, though the URL leads to the gzip copy. The signature
    // file is not announced.
    const QString expected = "upgrade_every_min=60\nodd=a==b\n"
                             "Installer/KVInstaller="
        + Crc(tool) + "=" + base + "Installer/KVInstaller.gz=" + QString::number(tool.size())
        + "\nKVBackup=" + Crc(program) + "=" + base + "KVBackup.gz=" + QString::number(program.size()) + "\n";
    EXPECT_EQ(QString::fromLatin1(PostRaw(Gate(), "rel=1&login=user%40example.org")), expected);
    EXPECT_EQ(m_standin.LastRequest("update").filter("body ").value(0), QString("body rel=1&login=user%40example.org"));
}

TEST_F(UpdateGateTest, ServesCompressedCopiesAndSignaturesFromItsFolderOnly)
{
    const QByteArray tool = QByteArray(70000, 'k') + "tail";
    ASSERT_TRUE(Write(Update("Installer/KVInstaller"), tool));
    ASSERT_TRUE(Write(Update("Installer/KVInstaller.sig"), QByteArray(64, 's')));
    // Lies beside the update folder, so the 404 for "../secret.gz" comes from the refused name and
    // not from a missing file.
    ASSERT_TRUE(Write(m_standin.DataDir() + "/secret", "outside"));

    long status = 0;
    const QByteArray compressed = C_KVStandinLauncher::Fetch(Gate() + "?file=Installer/KVInstaller.gz", &status);
    EXPECT_EQ(status, 200);
    EXPECT_LT(compressed.size(), tool.size());
    EXPECT_EQ(Gunzip(compressed), tool);
    // The signature is stored without ".gz" in its name but asked for with it.
    EXPECT_EQ(C_KVStandinLauncher::Fetch(Gate() + "?file=Installer/KVInstaller.gz.sig", &status), QByteArray(64, 's'));
    EXPECT_EQ(status, 200);
    // Besides names that lead out of the folder, this covers an existing file asked for
    // uncompressed and a signature that was not written.
    for (const char* name : { "../secret.gz", "Installer/../../secret.gz", "/etc/hostname.gz", "Installer/KVInstaller",
             "KVBackup.gz.sig" }) {
        SCOPED_TRACE(name);
        C_KVStandinLauncher::Fetch(Gate() + "?file=" + name, &status);
        EXPECT_EQ(status, 404);
    }
}

} // namespace
