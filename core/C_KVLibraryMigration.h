// Moves the client's folder of the older layout, "~/Library/Application Support/.<client>/", to this
// platform's places: the data under the user's data folder, the cache and the temporary files under the
// cache folder, the logs under the state folder. The old folder stays whole until the new ones are
// complete and in place; a move that fails is tried again at the next start, and meanwhile the client
// keeps working in the old folder.
#pragma once

#include <QString>
#include <QStringList>

class C_KVLibraryMigration
{
public:
    explicit C_KVLibraryMigration(const QString& client);

    // Moves what the older layout left. False, with Error() set, when something of it is still there.
    bool Run();
    QString Error() const { return m_error; }

    // The user data folder of the older layout while its move is not done, else "".
    QString PendingUserFolder(const QString& appName) const;

    // The client's folder of the older layout.
    QString OldFolder() const;

private:
    struct s_Root {
        QString staging;
        QString final;
    };
    enum e_Root { ROOT_DATA, ROOT_CACHE, ROOT_STATE, ROOT_COUNT };

    QString MovedFolder() const;
    QString Source() const;
    e_Root RootOf(const QString& relative) const;
    bool CopyTree(const QString& from, const QString& relative);
    bool CopyFile(const QString& from, const QString& to);
    bool MakeFolder(const QString& path);
    bool Commit(const QString& source);
    void DropStaging();
    bool Fail(const QString& what, int error);

    QString m_client;
    QString m_home;
    s_Root m_roots[ROOT_COUNT];
    // Every folder the copy made, synced before the move is committed.
    QStringList m_madeFolders;
    QString m_error;
};
