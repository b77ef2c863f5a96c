// Writes two persons with KF5 Contacts' own vCard writer into the folder given, one file each, named
// by UID as the vCard-folder tools do: one with an untyped address, one whose second address is the
// preferred one.
#include <KContacts/Addressee>
#include <KContacts/Email>
#include <KContacts/VCardConverter>

#include <QCoreApplication>
#include <QFile>

static bool Save(const QString& folder, const KContacts::Addressee& person)
{
    QFile file(folder + QLatin1Char('/') + person.uid() + QStringLiteral(".vcf"));
    const QByteArray bytes = KContacts::VCardConverter().createVCard(person, KContacts::VCardConverter::v3_0);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);

    KContacts::Addressee untyped;
    untyped.setUid(QStringLiteral("kf5-untyped"));
    untyped.setGivenName(QStringLiteral("Konqi"));
    untyped.setFamilyName(QStringLiteral("Dragon"));
    untyped.setFormattedName(QStringLiteral("Konqi Dragon"));
    untyped.setEmails({ QStringLiteral("konqi@kde.example") });
    untyped.setNote(QStringLiteral("Mascot; green"));

    KContacts::Addressee preferred;
    preferred.setUid(QStringLiteral("kf5-preferred"));
    preferred.setGivenName(QStringLiteral("Katie"));
    preferred.setFamilyName(QStringLiteral("Dragon"));
    preferred.setFormattedName(QStringLiteral("Katie Dragon"));
    KContacts::Email first(QStringLiteral("katie.old@kde.example"));
    KContacts::Email second(QStringLiteral("katie@kde.example"));
    second.setPreferred(true);
    preferred.setEmailList({ first, second });

    return Save(folder, untyped) && Save(folder, preferred) ? 0 : 1;
}
