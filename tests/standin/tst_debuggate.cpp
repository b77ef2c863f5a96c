// The stand-in's debug gate: each upload is kept in its own numbered folder of the data folder, with
// its query and its files under plain names, whatever names the sender gives them.
#include "tests/support/KVStandinLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}

// A multipart POST of files (part name, path) and fields, made with libcurl directly.
QByteArray Post(const QString& url, const std::vector<std::pair<QByteArray, QString>>& files,
    const std::vector<std::pair<QByteArray, QByteArray>>& fields)
{
    QByteArray body;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_mime* mime = curl_mime_init(curl);
    for (const auto& field : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, field.first.constData());
        // The length is passed along, so a value may contain zero bytes.
        curl_mime_data(part, field.second.constData(), static_cast<size_t>(field.second.size()));
    }
    for (const auto& file : files) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, file.first.constData());
        // This also sends the base name of the path as the remote file name, which is why
        // "SendLog.gz" and "dump.dmp" show up in the list of parts.
        curl_mime_filedata(part, file.second.toLocal8Bit().constData());
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    // Replaces whatever arrived, so a broken transfer cannot be mistaken for the gate's "0" or
    // "1".
    if (curl_easy_perform(curl) != CURLE_OK)
        body = "no answer";
    curl_mime_free(mime);
    curl_easy_cleanup(curl);
    return body;
}

// Gives "missing" for a file that cannot be opened, so that it differs from one that is there but
// empty.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(StandinDebugGate, KeepsEachUploadInItsOwnFolderUnderPlainNames)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/SendLog.gz";
    const QString dump = dir.path() + "/dump.dmp";
    // The length is given by hand: two bytes and the seven characters of " bundle" make 9, the
    // size expected in the list of parts.
    ASSERT_TRUE(Write(bundle, QByteArray("\x1f\x8b bundle", 9)));
    ASSERT_TRUE(Write(dump, "dump"));

    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
    const QString gate = standin.GateUrl("gate/debug.php?src=KVBACKUP&id=V1_SEND_MANUAL_KV_a%40b_MAC_u&software=KV");
    // The last two part names cannot be used as they stand: one climbs out of the folder, the
    // other would overwrite the stored query. They are kept as part3 and part4, after their
    // position among the files.
    EXPECT_EQ(Post(gate, { { "tmp_name", bundle }, { "dump", dump }, { "../../escape", dump }, { "query", dump } },
                  { { "VEXGARDEVICE", "device-secret" } }),
        QByteArray("1"));

    const QString upload = standin.DataDir() + "/debug/000001/";
    EXPECT_EQ(Read(upload + "query"), QByteArray("src=KVBACKUP&id=V1_SEND_MANUAL_KV_a%40b_MAC_u&software=KV"));
    EXPECT_EQ(Read(upload + "tmp_name"), QByteArray("\x1f\x8b bundle", 9));
    EXPECT_EQ(Read(upload + "dump"), QByteArray("dump"));
    EXPECT_EQ(Read(upload + "part3"), QByteArray("dump"));
    EXPECT_EQ(Read(upload + "part4"), QByteArray("dump"));
    // The form field is listed by name alone; its value does not appear.
    EXPECT_EQ(Read(upload + "parts"),
        QByteArray("file tmp_name tmp_name SendLog.gz 9\nfile dump dump dump.dmp 4\n"
                   "file ../../escape part3 dump.dmp 4\nfile query part4 dump.dmp 4\nfield VEXGARDEVICE\n"));
    // Two steps up from debug/000001 is the data folder, and two steps up from tmp is its parent,
    // so both places are checked.
    EXPECT_FALSE(QFile::exists(standin.DataDir() + "/escape"));
    EXPECT_FALSE(QFile::exists(QFileInfo(standin.DataDir()).path() + "/escape"));
    EXPECT_TRUE(QDir(standin.DataDir() + "/tmp").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // Without a file nothing is kept; after a restart the numbering goes on.
    EXPECT_EQ(Post(gate, {}, { { "note", "no file" } }), QByteArray("0"));
    standin.Stop();
    ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
    EXPECT_EQ(Post(standin.GateUrl("gate/debug.php"), { { "tmp_name", bundle } }, {}), QByteArray("1"));
    // The request without a file used up no number: the next upload is 000002, not 000003.
    EXPECT_EQ(QDir(standin.DataDir() + "/debug").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList({ "000001", "000002" }));
    EXPECT_EQ(Read(standin.DataDir() + "/debug/000002/query"), QByteArray());
}

} // namespace
