/*
 * Sends the changes of the stored tree to the service in three forms. The requests working on
 * records go through PostLegacy as a list of fields, and on success create, rename and copy write
 * the reply back into the caller's record. The ones working on identifiers are built with
 * C_KVDeepwynRequest and sent by PostBuilder, which gives one result for the whole request.
 * Deletions of item lists are written as length-prefixed text and posted with PostText; each item
 * keeps an index into the caller's I_KVVaultResult, is marked as a bad reply once the request was
 * posted, and gets its real result when the reply names it.
 */
#include "vault/C_KVRemoteFolderOps.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "data/I_KVVaultResult.h"
#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVDeepwynRequest.h"
#include "service/C_KVDeepwynResult.h"
#include "service/C_KVServer.h"

#include <memory>

namespace {
QString Caption(const I_KVDataInfo* item)
{
    const C_KVDisplayInfo* display = item->GetDisplayInfo();
    return display ? display->GetCaption() : QString();
}

// An item that is not a C_KVDataWithName gives an empty name instead of an error, so the callers'
// length tests let it pass. The item itself must not be null.
QString NameOf(const I_KVDataInfo* item)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(item);
    return named ? named->GetName() : QString();
}

// The fallback to the path matters for deletions by path: this text is both sent and later
// compared with the names in the reply.
QString AbsoluteNameOf(const I_KVDataInfo* item)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(item);
    return named ? named->GetAbsoluteName() : item->GetAbsolutePath();
}

// Takes its text by value because SupprEndL changes its argument in place; the caller's reply
// stays as received.
QString Line(QString text)
{
    SupprEndL(text);
    return text;
}

QString TypeLetter(bool folder)
{
    return folder ? QStringLiteral("D") : QStringLiteral("F");
}
} // namespace

// Results are tested from the outside in: the post, then whether the reply can be read, then the
// global result in it. When firstMetaID is given it is filled before the number test, so it may
// hold a text that is no number after KVNET_BAD_REPLY; use it on KVNET_OK alone.
e_KVNetResult C_KVRemoteFolderOps::PostBuilder(const QString& text, QString* firstMetaID)
{
    QString reply;
    const e_KVNetResult posted = PostText(0, text, reply);
    if (posted != KVNET_OK)
        return posted;
    C_KVDeepwynResult parsed;
    if (parsed.SetResultString(reply) != KVNET_OK)
        return KVNET_BAD_REPLY;
    const e_KVNetResult result = parsed.GetGlobalResult();
    if (result != KVNET_OK || !firstMetaID)
        return result;
    // A success without a record to read the new identifier from is no success for the caller.
    if (parsed.GetMETA().isEmpty())
        return KVNET_BAD_REPLY;
    *firstMetaID = parsed.GetMETA().first()->GetParam(QStringLiteral("id"));
    return IsInt(*firstMetaID) ? KVNET_OK : KVNET_BAD_REPLY;
}

// The folder record is both input and output: its path and name are sent, and the service's answer
// is written back into it. On a failure or an empty reply the record stays as it was.
e_KVNetResult C_KVRemoteFolderOps::Req_CREATE(quint64 transaction, I_KVDataInfo* folder)
{
    if (!folder || !C_KVDataUtils::IsFolder(folder)) {
        Error(QStringLiteral("C_KVVault::Req_CREATE() > invalid data info"));
        return KVNET_BAD_PARAMETER;
    }
    // The IsFolder test above is what this cast rests on; keep it first.
    auto* record = static_cast<C_KVDataFolderInfo*>(folder);
    const QString parent = WithRoot(record->GetAbsolutePath());
    const QString name = record->GetName();
    // Refuses to create the root itself: path "/" with an empty name stops here when the vault has
    // no root path, while an empty name under "/a/" goes on.
    if ((name.isEmpty() || name == QLatin1String("/")) && parent.size() < 2)
        return KVNET_BAD_PARAMETER;
    // The limit covers the full path, vault root included, counted in QString characters and not
    // in UTF-8 bytes. A total of 255 passes, 256 is refused.
    if ((parent + name).size() >= kMaxNameLength) {
        Error(QStringLiteral("C_KVVault::Req_CREATE() > path too long :") + parent + name);
        return KVNET_NAME_TOO_LONG;
    }
    Trace(QStringLiteral(" C_KVVault::Req_CREATE() > ") + record->GetAbsoluteName());
    QString reply;
    const e_KVNetResult result
        = PostLegacy(transaction, { QStringLiteral("CREATE"), parent, name }, {}, QString(), reply, kNoWaitCap);
    if (result != KVNET_OK || reply.isEmpty())
        return result;
    // Below session version 4 the reply is just the folder's name, as the service stored it; from
    // 4 on it is a whole record for Import.
    if (C_KVServer::GetSessionVersion(QStringLiteral("CREATE")) < 4) {
        record->SetName(Line(reply));
    } else {
        // The reset comes before Import so that whatever Import sets there stands.
        record->SetSpecialFolder(KVSPECIALFOLDER_NONE);
        record->Import(reply, parent, static_cast<int>(m_vaultID), record->GetApplicationData());
    }
    return result;
}

// newID is written only on success, after PostBuilder has checked that the identifier is a number;
// on a failure the caller's value is unchanged.
e_KVNetResult C_KVRemoteFolderOps::Req_MK_FOLDER(
    unsigned long long parentID, const QString& name, unsigned long long& newID)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("MKFOLDER"));
    request.AddParam(QStringLiteral("id"), QString::number(parentID));
    request.AddParam(QStringLiteral("name"), name);
    QString id;
    const e_KVNetResult result = PostBuilder(request.GetZORMITString(), &id);
    if (result == KVNET_OK)
        newID = id.toULongLong();
    return result;
}

// The source gives the path and the old name, the target the new name and the file or folder type.
// The target must be a C_KVDataWithName, since the name the service answers with is stored in it.
e_KVNetResult C_KVRemoteFolderOps::Req_RENAME(quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    auto* renamed = dynamic_cast<C_KVDataWithName*>(target);
    if (!source || !renamed) {
        Error(QStringLiteral("C_KVVault::Req_RENAME() > invalid data info"));
        return KVNET_BAD_PARAMETER;
    }
    const QString path = WithRoot(source->GetAbsolutePath());
    const QString newName = renamed->GetName();
    if (newName.size() >= kMaxNameLength) {
        Error(QStringLiteral("C_KVVault::Req_RENAME() > filename too long : ") + newName);
        return KVNET_NAME_TOO_LONG;
    }
    Trace(QStringLiteral(" C_KVVault::Req_RENAME() > ") + source->GetAbsolutePath() + Caption(source));
    QString reply;
    // The wait cap is 1 here, where create, copy and move pass kNoWaitCap to the retry rule.
    const e_KVNetResult result = PostLegacy(transaction,
        { QStringLiteral("RENAME"), path, NameOf(source), newName, TypeLetter(C_KVDataUtils::IsFolder(target)) }, {},
        QString(), reply, 1);
    if (result == KVNET_OK) {
        // The reply's name replaces the requested one, as the service may have stored another;
        // name and caption are set together so that they agree.
        const QString name = Line(reply);
        renamed->SetName(name);
        renamed->GetDisplayInfo()->SetCaption(name);
    }
    return result;
}

// Works on the service's identifier alone. No local record is touched, so a caller holding one has
// to update it after KVNET_OK.
e_KVNetResult C_KVRemoteFolderOps::Req_RENAME_BY_ID(unsigned long long id, const QString& name, bool isFolder)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("RENAME"));
    request.AddParam(QStringLiteral("id"), QString::number(id));
    request.AddParam(QStringLiteral("name"), name);
    request.AddParam(QStringLiteral("type"), TypeLetter(isFolder));
    return PostBuilder(request.GetZORMITString());
}

e_KVNetResult C_KVRemoteFolderOps::Req_MOVE_BY_ID(
    unsigned long long id, unsigned long long destinationID, bool isFolder)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("MOVE"));
    request.AddParam(QStringLiteral("dest"), QString::number(destinationID));
    request.AddParam(QStringLiteral("id"), QString::number(id));
    request.AddParam(QStringLiteral("type"), TypeLetter(isFolder));
    return PostBuilder(request.GetZORMITString());
}

// The two lists run in parallel: identifiers 12 and 15 with types "F" and "D" are sent as "12,15"
// and "F,D". Lists of different lengths are refused because a type could no longer be matched to
// its identifier. The single result stands for the whole list.
e_KVNetResult C_KVRemoteFolderOps::Req_DELETE_BY_ID(const QList<unsigned long long>& ids, const QStringList& types)
{
    if (ids.isEmpty() || ids.size() != types.size())
        return KVNET_BAD_PARAMETER;
    QStringList idTexts;
    for (unsigned long long id : ids)
        idTexts << QString::number(id);
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("DELETE"));
    request.AddParam(QStringLiteral("ids"), idTexts.join(QLatin1Char(',')));
    request.AddParam(QStringLiteral("types"), types.join(QLatin1Char(',')));
    return PostBuilder(request.GetZORMITString());
}

// Copies or moves the source into the target's path. The name sent is the source's, so the
// target's own name plays no part in the request. The two share all checks and differ in the
// command word.
e_KVNetResult C_KVRemoteFolderOps::Req_COPY(
    quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
{
    if (!source || !target) {
        Error(QStringLiteral("C_KVVault::Req_COPY() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    QString sourcePath = source->GetAbsolutePath();
    // The order counts: backslashes become slashes first, so that doubled ones are then collapsed,
    // and "\docs\\a\" ends as "/docs/a/". WithRoot comes last because it adds the root only to a
    // path starting with "/".
    sourcePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    sourcePath.replace(QLatin1String("//"), QLatin1String("/"));
    sourcePath = WithRoot(sourcePath);
    const QString targetPath = WithRoot(target->GetAbsolutePath());
    const QString name = NameOf(source);
    if (name.size() >= kMaxNameLength) {
        Error(QStringLiteral("C_KVVault::Req_COPY() > filename too long :") + name);
        return KVNET_NAME_TOO_LONG;
    }
    if (targetPath.size() >= kMaxNameLength) {
        Error(QStringLiteral("C_KVVault::Req_COPY() > path too long :") + target->GetAbsolutePath());
        return KVNET_NAME_TOO_LONG;
    }
    Trace(QStringLiteral(" C_KVVault::Req_COPY() > ") + source->GetAbsolutePath() + Caption(source));
    QString reply;
    const e_KVNetResult result = PostLegacy(transaction,
        { move ? QStringLiteral("MOVE") : QStringLiteral("COPY"), sourcePath, name, targetPath,
            TypeLetter(C_KVDataUtils::IsFolder(source)) },
        {}, QString(), reply, kNoWaitCap);
    // Only a remote file target is refreshed from the reply; any other target, a folder included,
    // keeps its content even though the request succeeded.
    if (result == KVNET_OK && target->GetType() == KVTYPE_REMOTE_FILE) {
        static_cast<C_KVDataRemoteFileInfo*>(target)->Import(
            reply, target->GetAbsolutePath(), static_cast<int>(m_vaultID), target->GetApplicationData());
    }
    return result;
}

e_KVNetResult C_KVRemoteFolderOps::Req_MOVE(quint64 transaction, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    return Req_COPY(transaction, source, target, true);
}

// Sorts the items into a list sent by identifier and one sent by path, posts them through
// SendDelete, and returns the global result of the caller's results. The outcome of each item is
// found in results, at the place of the item in the call.
e_KVNetResult C_KVRemoteFolderOps::Req_DELETE(
    quint64 transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results)
{
    if (!results) {
        Error(QStringLiteral("C_KVVault::Req_DELETE() : par_result == NULL"));
        return KVNET_FAILURE;
    }
    Trace(QStringLiteral(" C_KVVault::Req_DELETE() > ") + QString::number(items.size()));
    // Must be read before Init adds the new entries. Results may already hold earlier items: with
    // 3 of them, the first item of this call has index 3.
    const uint32_t base = results->count();
    results->Init(items);

    QList<s_Sent> byId;
    QList<s_Sent> byPath;
    QString ids;
    QString types;
    QString paths;
    bool pathMode = false;
    for (int i = 0; i < items.size(); ++i) {
        const I_KVDataInfo* item = items.at(i);
        const uint32_t index = base + static_cast<uint32_t>(i);
        if (!item) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_DELETE() > invalid data info"));
            continue;
        }
        const bool folder = C_KVDataUtils::IsFolder(item);
        // A folder is cloned as it is, since RemoteCopy gives remote file records only. The copy
        // is freed at the end of each round, so what is needed later is kept in s_Sent.
        std::unique_ptr<I_KVDataInfo> copy(folder ? item->Clone() : RemoteCopy(item));
        if (!copy) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_DELETE() > data cannot be converte to RemoteFile"));
            continue;
        }
        // Once set by a folder this stays set, so files after the first folder are also listed by
        // path, while files before it stay in the identifier list.
        pathMode = pathMode || folder;
        s_Sent sent;
        sent.index = index;
        sent.described = item->GetAbsolutePath() + Caption(item);
        if (pathMode) {
            sent.absoluteName = AbsoluteNameOf(copy.get());
            paths += FluValue(sent.absoluteName);
            byPath << sent;
        } else {
            // The cast holds because a folder would have set pathMode above, so the copy here
            // comes from RemoteCopy.
            sent.id = static_cast<C_KVDataRemoteFileInfo*>(copy.get())->GetServerDirectoryID();
            // A file without an identifier is not written into the request but stays in byId,
            // where SendDelete leaves it with the bad-reply mark.
            if (!sent.id.isEmpty()) {
                ids += FluValue(sent.id);
                types += FluValue(QStringLiteral("F"));
            }
            byId << sent;
        }
    }

    const QString command = toTrash ? QStringLiteral("TRASH") : QStringLiteral("DELETE");
    const int version = RequestVersion(command);
    // Files 12 and 305 give "#ids=2|12|3|305|#types=1|F|1|F|#;", with one type for each
    // identifier, in the same order.
    const QString idBody = QStringLiteral("#ids=") + ids + QStringLiteral("#types=") + types + QStringLiteral("#;");
    const QString pathBody = QStringLiteral("#path=") + paths + QStringLiteral("#init=")
        + FluValue(QString::number(m_initDir)) + QStringLiteral("#;");
    // Every item of the call counts as unanswered once the first request went out; a second request
    // marks and answers only its own items.
    QList<uint32_t> all;
    for (uint32_t i = 0; i < static_cast<uint32_t>(items.size()); ++i)
        all << base + i;
    QList<uint32_t> pathIndexes;
    for (const s_Sent& item : qAsConst(byPath))
        pathIndexes << item.index;
    e_KVNetResult posted = KVNET_OK;
    if (toTrash) {
        // The trash takes identifiers only: folders are not sent and keep the bad-reply mark.
        posted = SendDelete(transaction, command, version, idBody, true, true, byId, all, results);
    } else {
        // A list whose files come before its first folder goes as two requests, so that nothing of it
        // is silently left out.
        const bool both = !byId.isEmpty() && !byPath.isEmpty();
        if (!byId.isEmpty())
            posted = SendDelete(transaction, command, version, idBody, true, false, byId, all, results);
        // Skipped when the identifier request could not be posted; the path items then keep the
        // mark that request gave to the whole call.
        if (posted == KVNET_OK && (!byPath.isEmpty() || byId.isEmpty()))
            posted = SendDelete(transaction, QStringLiteral("DELETE_PATH"), version, pathBody, false, false, byPath,
                both ? pathIndexes : all, results);
    }
    return results->getGlobalResult();
}

// The marked indexes are set to a bad reply, the sent items are those that may get an answer. The
// return value tells only whether the post worked: an unreadable reply still gives KVNET_OK, and
// the failure shows in the items' marks.
e_KVNetResult C_KVRemoteFolderOps::SendDelete(quint64 transaction, const QString& command, int version,
    const QString& body, bool byId, bool toTrash, const QList<s_Sent>& sent, const QList<uint32_t>& marked,
    I_KVVaultResult* results)
{
    const QString text = Identity(version) + QStringLiteral("command=") + command + body;
    Trace(QStringLiteral(" C_KVVault::Req_TRASH() >") + text);
    QString reply;
    const e_KVNetResult posted = PostText(transaction, text, reply);
    // Done before looking at the post's result, so that a failed post also leaves each of these
    // items with an error.
    for (uint32_t index : marked)
        results->setResult(index, KVNET_BAD_REPLY);
    if (posted != KVNET_OK)
        return posted;
    if (version <= 4) {
        // One result for the whole request, given only to what it carried: an item left out was not
        // deleted, whatever the service says of the others.
        const e_KVNetResult result = C_KVServer::IsResultError(reply);
        for (const s_Sent& item : sent)
            if (!byId || !item.id.isEmpty())
                results->setResult(item.index, result);
        return KVNET_OK;
    }
    if (reply.isEmpty())
        return KVNET_OK;
    // The reply is read as two parallel lists: the first parameter holds the identifiers or paths,
    // the second their codes. Lists of different lengths are dropped whole, since a code could be
    // given to the wrong item.
    C_KVFLU flu;
    QString key;
    QStringList texts;
    QStringList codes;
    if (flu.SetFLUString(reply) == KVNET_OK && flu.GetNbParam() >= 2) {
        flu.GetParam(0, key, texts);
        flu.GetParam(1, key, codes);
    }
    if (flu.GetNbParam() < 2 || texts.size() != codes.size()) {
        Error(QStringLiteral("C_KVVault::Req_DELETE() > FLU return error"));
        return KVNET_OK;
    }
    for (int j = 0; j < texts.size(); ++j) {
        // A code that is no number says nothing about the item: it keeps the bad-reply mark.
        if (!IsInt(codes.at(j)))
            continue;
        const e_KVNetResult result = MapCode(codes.at(j).toLongLong());
        // Runs through all sent items without stopping at a match, so an item listed twice gets
        // its result at both indexes.
        for (const s_Sent& item : sent) {
            if (byId) {
                if (item.id.isEmpty() || item.id != texts.at(j))
                    continue;
                results->setResult(item.index, result);
                if (result != KVNET_OK)
                    Error(QStringLiteral("C_KVVault::Req_TRASH() > error ") + QString::number(result)
                        + QStringLiteral(" on ") + item.described);
            } else if (!toTrash && item.absoluteName == texts.at(j)) {
                results->setResult(item.index, result);
            }
        }
    }
    return KVNET_OK;
}

// Deletes stored old versions, one identifier per item. It follows the same course as the deletion
// by identifier, but takes no folders by path and cuts the reply apart itself instead of using
// C_KVFLU.
e_KVNetResult C_KVRemoteFolderOps::Req_DELETEVFILE(
    quint64 transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    if (!results) {
        Error(QStringLiteral("C_KVVault::Req_DELETEVFILE() : par_result == NULL"));
        return KVNET_FAILURE;
    }
    Trace(QStringLiteral(" C_KVVault::Req_DELETEVFILE() > ") + QString::number(items.size()));
    // Read before Init for the same reason as in Req_DELETE: item i is at base + i.
    const uint32_t base = results->count();
    results->Init(items);
    QList<s_Sent> sent;
    QString ids;
    for (int i = 0; i < items.size(); ++i) {
        const uint32_t index = base + static_cast<uint32_t>(i);
        if (!items.at(i)) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_DELETEVFILE() > invalid data info"));
            continue;
        }
        std::unique_ptr<C_KVDataRemoteFileInfo> copy(RemoteCopy(items.at(i)));
        if (!copy) {
            results->setResult(index, KVNET_BAD_PARAMETER);
            Error(QStringLiteral("C_KVVault::Req_DELETEVFILE() > data cannot be converte to RemoteFile"));
            continue;
        }
        s_Sent item;
        item.index = index;
        item.id = copy->GetServerDirectoryID();
        // An empty identifier would be an empty value, which ends the reading of the service's answer.
        if (!item.id.isEmpty())
            ids += FluValue(item.id);
        sent << item;
    }
    const int version = RequestVersion(QStringLiteral("default"));
    const QString text = Identity(version) + QStringLiteral("command=RMVFILE#ids=") + ids + QStringLiteral("#;");
    Trace(QStringLiteral(" C_KVVault::Req_DELETEVFILE() > ") + text);
    QString reply;
    const e_KVNetResult posted = PostText(transaction, text, reply);
    // Puts the mark on the whole call, including items refused above, whose earlier result is
    // replaced.
    for (uint32_t i = 0; i < static_cast<uint32_t>(items.size()); ++i)
        results->setResult(base + i, KVNET_BAD_REPLY);
    if (posted != KVNET_OK)
        return results->getGlobalResult();
    if (version <= 4) {
        const e_KVNetResult result = C_KVServer::IsResultError(reply);
        for (const s_Sent& item : qAsConst(sent))
            if (!item.id.isEmpty())
                results->setResult(item.index, result);
        return results->getGlobalResult();
    }
    // The text before the first "#" is skipped; the next two parts carry the identifiers and the
    // codes.
    const QStringList parts = reply.split(QLatin1Char('#'));
    if (reply.isEmpty() || parts.size() <= 2)
        return results->getGlobalResult();
    QString names = parts.at(1);
    QString codes = parts.at(2);
    // Drops the key up to "=". Without a "=" indexOf gives -1, so nothing is removed.
    names.remove(0, names.indexOf(QLatin1Char('=')) + 1);
    codes.remove(0, codes.indexOf(QLatin1Char('=')) + 1);
    // Takes one identifier and one code per round from the front of both texts. With names
    // "2|17|3|205|" and codes "1|0|1|5|", the first round reads 17 with code 0 and leaves "3|205|"
    // and "1|5|"; the second reads 205 with code 5, which MapCode turns into 21. It ends when
    // either text has no further length.
    for (;;) {
        if (names.indexOf(QLatin1Char('|'), 1) < 0 || codes.indexOf(QLatin1Char('|'), 1) < 0)
            break;
        const int nameBar = names.indexOf(QLatin1Char('|'));
        const int codeBar = codes.indexOf(QLatin1Char('|'));
        const int nameLength = names.left(nameBar).toInt();
        const int codeLength = codes.left(codeBar).toInt();
        // A length of zero or one that is no number ends the reading, as the next field's start is
        // unknown; the items not reached keep their mark.
        if (nameLength <= 0 || codeLength <= 0) {
            Error(QStringLiteral("C_KVVault::Req_DELETEVFILE() > size of field 0 ! incorrect"));
            break;
        }
        names.remove(0, nameBar + 1);
        codes.remove(0, codeBar + 1);
        const QString id = names.left(nameLength);
        const QString code = codes.left(codeLength);
        // The extra character is the bar closing the value.
        names.remove(0, nameLength + 1);
        codes.remove(0, codeLength + 1);
        // Both texts have already moved on, so skipping this pair keeps the next ones aligned.
        if (!IsInt(code))
            continue;
        const e_KVNetResult result = MapCode(code.toLongLong());
        for (const s_Sent& item : sent)
            if (!item.id.isEmpty() && item.id == id)
                results->setResult(item.index, result);
    }
    return results->getGlobalResult();
}
