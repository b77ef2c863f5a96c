// Reader of the Mork 1.4 text databases of the mail client: the ".msf" summary beside every mbox file
// and the address book "abook.mab". One reader per file, used by the thread that made it; it never
// writes a file and logs nothing, its users turn Error() into their own lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// One message of a folder summary: where its "From " line starts in the mbox file, and its length.
struct st_mailItem {
    unsigned long long offset;
    unsigned long long size;
};

class C_KVMorkParser
{
public:
    // Column id to value id of one row.
    using t_Cells = std::map<int, int>;
    // Row and table ids are wider than 32 bits: a summary's row ids are mbox offsets in older
    // profiles (beyond 0x7FFFFFFF in an mbox over 2 GiB), and its thread tables count down from
    // 0xFFFFFFFF.
    using t_Id = long long;
    // Row id to cells.
    using t_Rows = std::map<t_Id, t_Cells>;
    // Row scope to rows: one table.
    using t_Table = std::map<int, t_Rows>;
    // Table id to table.
    using t_Tables = std::map<t_Id, t_Table>;

    enum e_Error { MORK_OK = 0, MORK_NO_FILE = 1, MORK_NO_HEADER = 2, MORK_UNEXPECTED = 3 };

    // Every user reads with the default scope 0x80.
    explicit C_KVMorkParser(int defaultScope);
    C_KVMorkParser(const C_KVMorkParser&) = delete;
    C_KVMorkParser& operator=(const C_KVMorkParser&) = delete;

    // Reads and parses the file; true when the whole file was parsed. What was read before a failure
    // stays queryable.
    bool Open(const QString& path);
    // The same over the bytes of a file.
    bool OpenContent(const QByteArray& content);
    int Error() const { return m_error; }

    // Null when no table of that scope was read; points into the reader.
    const t_Tables* GetTables(int tableScope) const;
    static const t_Rows* GetRows(int rowScope, const t_Table& table);
    // Ascending ids of the tables of that scope holding a row of that row scope with a cell, the
    // deleted-cards table left out; null when no table of that scope was read.
    std::unique_ptr<QList<t_Id>> GetAllNonEmptyTables(int tableScope, int rowScope) const;
    t_Id GetDefaultTable() const { return m_defaultTable; }
    t_Id GetDeletedTable() const { return m_deletedTable; }

    QString GetValue(int id) const;
    QString GetColumn(int id) const;
    // Smallest id that a writer may refer to (literal ids live in memory only), or -1.
    int IsInValueDict(const QString& text) const;
    int IsInColumnDict(const QString& name) const;
    void AddToValueDict(int id, const QString& text);
    int MaxGroup() const;
    int MaxDictValues() const;
    int MaxDictColumns() const;

    // A text as Mork value text: at most its first 2500 UTF-8 bytes, ")", "$" and "\" escaped,
    // non-ASCII bytes as "$XX".
    static QString StringToThunderbirdString(const QString& text);
    static QString CharToString(unsigned char byte);

    // The messages of a summary in ascending offset, each offset once; null when the summary has
    // none. Belongs to the reader, valid until the next call.
    const std::vector<st_mailItem>* GetMailsItems();
    // A row's offset is its "storeToken" cell where it has one (today's client numbers its rows
    // by message key), else its row id (older profiles, whose message keys were the offsets).
    std::unique_ptr<std::vector<st_mailItem>> GetMailsFromTable(int tableScope, t_Id tableId, int rowScope) const;
    // Diagnosis of a summary: the message count it states (-1 when none) and one line per message.
    int GetNbMails();
    QStringList GetMailsInfos();
    bool CountMatches() const { return m_countMatches; }

    // Ids up to this one are written to files; literal ids lie above it.
    static constexpr int kMaxFileId = 0x3FFFFFFF;
    static const QByteArray m_morkMagicHeader;
    static const QByteArray m_morkDictColumnMeta;

private:
    enum e_CellMode { CELL_COLUMN = 0, CELL_VALUE = 1, CELL_ROW = 2 };

    void InitVars();
    char NextChar();
    char PeekChar() const;
    bool LooksAt(const QByteArray& bytes) const;
    static bool IsWhiteSpace(char c);
    bool Parse();
    // The id and scope text of a table or row; next is the byte that ended it.
    QByteArray ReadId(const char* stops, char& next);
    bool ParseComment();
    bool ParseDict();
    bool ParseMeta(char closing);
    bool ParseGroup();
    bool ParseTable();
    void ParseTableMeta(t_Id tableId);
    bool ParseRow(t_Id tableId, int tableScope);
    bool ParseCell();
    void StoreCell(const QByteArray& id, const QByteArray& text, bool reference);
    static void ParseScopeId(const QByteArray& text, t_Id& id, int& scope);
    void SetCurrentRow(int tableScope, t_Id tableId, int rowScope, t_Id rowId);
    // The row's filed place, for a cut that removes it again.
    struct s_RowPlace {
        int tableScope;
        t_Id tableId;
        int rowScope;
        t_Id rowId;
    };
    s_RowPlace FiledPlace(int tableScope, t_Id tableId, int rowScope, t_Id rowId) const;
    int RowValueHex(const t_Cells& cells, int column, bool& ok) const;

    std::map<int, QString> m_columnDict;
    std::map<int, QString> m_valueDict;
    // Table scope to tables. Nodes of std::map stay in place, so m_currentRow survives later inserts.
    std::map<int, t_Tables> m_tables;
    t_Cells* m_currentRow;
    t_Id m_currentRowId;
    s_RowPlace m_lastRowPlace {};
    // The rows of the last row's table and scope: a summary files its rows one after the other, so
    // most rows go to the same rows as the one before, at their end.
    t_Rows* m_lastRows = nullptr;
    int m_error;
    QByteArray m_content;
    int m_pos;
    int m_nextLiteralId;
    int m_defaultScope;
    QList<int> m_groups;
    int m_cellMode;
    bool m_deletedKindSeen;
    t_Id m_deletedTable;
    bool m_pabKindSeen;
    t_Id m_defaultTable;
    std::unique_ptr<std::vector<st_mailItem>> m_mailItems;
    bool m_countFromFolderTable;
    bool m_countMatches;
};
