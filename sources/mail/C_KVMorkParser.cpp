/*
 * Reads a Mork text database, such as a mail folder's summary, into memory and answers questions
 * about its messages. Open or OpenContent checks the header and runs Parse, which hands each
 * construct to its own method by the opening character. SetCurrentRow picks the row that StoreCell
 * then fills; cells hold value ids, and GetValue turns these into text. Rows are filed by table
 * scope, table id, row scope and row id. The message queries read these maps, so they need a
 * finished parse, and GetMailsInfos relies on a flag that GetNbMails sets.
 */
#include "sources/mail/C_KVMorkParser.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>

const QByteArray C_KVMorkParser::m_morkMagicHeader = QByteArrayLiteral("// <!-- <mdb:mork:z v=\"1.4\"/> -->");
const QByteArray C_KVMorkParser::m_morkDictColumnMeta = QByteArrayLiteral("<(a=c)>");

namespace {

// Scopes, column and places the mail client's summaries use; the column dictionary is not consulted.
constexpr int kMailScope = 0x80;
constexpr int kSizeColumn = 0x87;
constexpr int kFolderScope = 0x9F;
constexpr int kCountColumn = 0xA1;
// A summary or address book larger than this is not something the mail client writes.
constexpr qint64 kMaxFileSize = qint64(1) << 30;
// Counted in UTF-8 bytes of the source text, before escapes lengthen it.
constexpr int kMaxTextBytes = 2500;

const char* const kDeletedKind = "ns:addrbk:db:table:kind:deleted";
const char* const kPabKind = "ns:addrbk:db:table:kind:pab";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A signed hexadecimal number up to limit; anything else, and a number beyond it, reads as 0 so
// that the absolute values taken later always exist.
long long ReadHexUpTo(const QByteArray& text, long long limit, bool* ok)
{
    if (ok)
        *ok = false;
    int i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative)
        i = 1;
    if (i >= text.size())
        return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text.at(i));
        if (digit < 0)
            return 0;
        // Checked before it is computed: a long id must not overflow on its way past the limit.
        if (value > (limit - digit) / 16)
            return 0;
        // With the 31-bit limit, 7FFFFFF followed by F still gives 7FFFFFFF, while 8000000
        // followed by any digit is refused and reads as 0.
        value = value * 16 + digit;
    }
    if (ok)
        *ok = true;
    return negative ? -value : value;
}

// Dictionary ids, scopes and counts: 31 bits.
int ReadHex(const QByteArray& text, bool* ok = nullptr)
{
    return static_cast<int>(ReadHexUpTo(text, 0x7FFFFFFF, ok));
}

// Row and table ids: 62 bits, well beyond any mbox offset.
C_KVMorkParser::t_Id ReadHexId(const QByteArray& text)
{
    return ReadHexUpTo(text, (1LL << 62) - 1, nullptr);
}

// An unsigned 64-bit hexadecimal number, 0 when the text is not one.
unsigned long long ReadHexSize(const QString& text)
{
    if (text.isEmpty())
        return 0;
    unsigned long long value = 0;
    for (const QChar ch : text) {
        // A wider character is refused before the cast, as its low byte might pass for a digit:
        // U+0130 would read as "0".
        const int digit = ch.unicode() < 0x80 ? HexDigit(char(ch.unicode())) : -1;
        // Another digit fits only while the top four bits are free, so a value of sixteen full
        // digits is taken and a seventeenth digit gives 0.
        if (digit < 0 || value > (~0ULL >> 4))
            return 0;
        value = value * 16 + unsigned(digit);
    }
    return value;
}

int Absolute(int value)
{
    // INT_MIN has no absolute value; ReadHex never yields it, a caller's default scope might.
    return value < 0 ? (value == INT_MIN ? 0 : -value) : value;
}

C_KVMorkParser::t_Id Absolute(C_KVMorkParser::t_Id value)
{
    // ReadHexId never yields the smallest value, whose absolute value does not exist.
    return value < 0 ? -value : value;
}

// The "storeToken" of a message in an mbox: its offset as a decimal number.
bool ReadStoreToken(const QString& text, unsigned long long& offset)
{
    // toULongLong would accept a leading space or sign, so the first character must be a digit. On
    // failure offset keeps the caller's value.
    if (text.isEmpty() || !text.at(0).isDigit())
        return false;
    bool ok = false;
    const unsigned long long value = text.toULongLong(&ok, 10);
    if (ok)
        offset = value;
    return ok;
}

QString DecodeText(const QByteArray& bytes)
{
    // The text ends at the first NUL, which is also what ParseCell puts in for an unreadable hex
    // escape.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

C_KVMorkParser::C_KVMorkParser(int defaultScope)
    : m_currentRow(nullptr)
    , m_currentRowId(0)
    , m_error(MORK_OK)
    , m_pos(33)
    , m_nextLiteralId(0x7FFFFFFF)
    , m_defaultScope(defaultScope)
    , m_cellMode(CELL_VALUE)
    , m_deletedKindSeen(false)
    , m_deletedTable(-1)
    , m_pabKindSeen(false)
    , m_defaultTable(-1)
    , m_countFromFolderTable(false)
    , m_countMatches(true)
{
}

void C_KVMorkParser::InitVars()
{
    m_error = MORK_OK;
    m_pos = m_morkMagicHeader.size();
    m_cellMode = CELL_VALUE;
    m_currentRow = nullptr;
    m_currentRowId = 0;
    m_nextLiteralId = 0x7FFFFFFF;
    m_columnDict.clear();
    m_valueDict.clear();
    m_tables.clear();
    // Points into m_tables, so it must go when they are cleared; SetCurrentRow would otherwise
    // write through a dead pointer.
    m_lastRows = nullptr;
    m_content.clear();
}

bool C_KVMorkParser::Open(const QString& path)
{
    // Resets before the file is tried, so a failed open leaves no rows of an earlier file behind.
    InitVars();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        m_error = MORK_NO_FILE;
        return false;
    }
    const QByteArray content = file.readAll();
    // A short read is treated as no file, since a cut text could still parse and merely lose rows.
    if (content.size() != file.size()) {
        m_error = MORK_NO_FILE;
        return false;
    }
    file.close();
    return OpenContent(content);
}

bool C_KVMorkParser::OpenContent(const QByteArray& content)
{
    InitVars();
    const int lineEnd = content.indexOf('\n');
    // Only the first line may carry the header; a text without a line end counts as one line.
    const QByteArray firstLine = lineEnd < 0 ? content : content.left(lineEnd + 1);
    if (!firstLine.contains(m_morkMagicHeader)) {
        m_error = MORK_NO_HEADER;
        return false;
    }
    m_content = content;
    return Parse();
}

char C_KVMorkParser::NextChar()
{
    // The end of the data reads as NUL and stays there, so every loop ends on it.
    if (m_pos < 0 || m_pos >= m_content.size())
        return 0;
    // A NUL byte within the data looks like the end to the callers.
    return m_content.at(m_pos++);
}

char C_KVMorkParser::PeekChar() const
{
    return m_pos >= 0 && m_pos < m_content.size() ? m_content.at(m_pos) : '\0';
}

bool C_KVMorkParser::LooksAt(const QByteArray& bytes) const
{
    // The length is compared first, so memcmp never reads past the data.
    return m_pos >= 0 && m_content.size() - m_pos >= bytes.size()
        && std::memcmp(m_content.constData() + m_pos, bytes.constData(), size_t(bytes.size())) == 0;
}

bool C_KVMorkParser::IsWhiteSpace(char c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// Each method called here finds its opening character consumed and consumes its own closing one.
// The end of the data counts as success inside a table, row or cell too, so a cut file keeps the
// rows read so far.
bool C_KVMorkParser::Parse()
{
    for (;;) {
        const char c = NextChar();
        if (c == 0)
            return true;
        if (IsWhiteSpace(c))
            continue;
        bool goOn = true;
        switch (c) {
        case '/':
            goOn = ParseComment();
            break;
        case '<':
            goOn = ParseDict();
            break;
        case '@':
            goOn = ParseGroup();
            break;
        case '[':
            // A row outside any table goes to table 0 or, once a table of the kind kPabKind has
            // been met, to that table.
            goOn = ParseRow(m_defaultTable < 0 ? 0 : m_defaultTable, 0);
            break;
        case '{':
            goOn = ParseTable();
            break;
        default:
            m_error = MORK_UNEXPECTED;
            return false;
        }
        if (!goOn)
            return false;
    }
}

bool C_KVMorkParser::ParseComment()
{
    if (NextChar() != '/')
        return false;
    for (;;) {
        const char c = NextChar();
        if (c == 0 || c == '\r' || c == '\n')
            return true;
    }
}

bool C_KVMorkParser::ParseDict()
{
    m_cellMode = CELL_VALUE;
    for (;;) {
        const char c = NextChar();
        if (c == 0 || c == '>')
            break;
        if (c == '<') {
            // Steps back so that LooksAt sees the "<" itself.
            --m_pos;
            if (LooksAt(m_morkDictColumnMeta)) {
                // From here to the end of this dictionary a cell such as (87=size) names a column
                // instead of a value.
                m_cellMode = CELL_COLUMN;
                m_pos += m_morkDictColumnMeta.size();
            } else {
                ++m_pos;
            }
        } else if (c == '/') {
            if (!ParseComment())
                return false;
        } else if (c == '(') {
            if (!ParseCell())
                return false;
        }
    }
    m_cellMode = CELL_VALUE;
    return true;
}

// Skips to the first closing character without counting nested ones.
bool C_KVMorkParser::ParseMeta(char closing)
{
    for (;;) {
        const char c = NextChar();
        if (c == 0 || c == closing)
            return true;
    }
}

bool C_KVMorkParser::ParseGroup()
{
    static const QByteArray groupStart = QByteArrayLiteral("$${");
    // A group start such as "@$${1F{@" adds 31 to m_groups; ParseMeta below then consumes the
    // final "@".
    if (LooksAt(groupStart)) {
        m_pos += groupStart.size();
        QByteArray id;
        char c;
        while ((c = NextChar()) != 0 && c != '{')
            if (!IsWhiteSpace(c))
                id += c;
        m_groups.append(ReadHex(id));
        if (c == 0)
            return true;
    }
    // Group ends and aborted groups are skipped too: what lies between markers is read as usual.
    return ParseMeta('@');
}

QByteArray C_KVMorkParser::ReadId(const char* stops, char& next)
{
    // An id ends at whitespace too, so that a cut or a bare row after a table's id stays an element.
    char c;
    while ((c = NextChar()) != 0 && IsWhiteSpace(c)) { }
    QByteArray id;
    while (c != 0 && !IsWhiteSpace(c) && !std::strchr(stops, c)) {
        id += c;
        c = NextChar();
    }
    // Hands back the character that ended the id; callers look at it before reading on, or an
    // opening bracket right after the id would be lost.
    next = c;
    return id;
}

// Reads the id and then the elements up to "}": a row in brackets, a bare row id, a meta part in
// braces, or a "-" that cuts a following bracketed row. In "{1:^80 [5(^87=1A)] }" row 5 goes under
// table 1 of table scope 80.
bool C_KVMorkParser::ParseTable()
{
    m_deletedKindSeen = false;
    m_pabKindSeen = false;
    char c;
    const QByteArray idText = ReadId("{[}", c);
    t_Id tableId = 0;
    int tableScope = 0;
    // Without a colon tableScope stays 0, which FiledPlace reads as the default scope.
    ParseScopeId(idText, tableId, tableScope);

    bool cut = false;
    for (;; c = NextChar()) {
        if (c == 0 || c == '}')
            return true;
        if (IsWhiteSpace(c) || c == '+')
            continue;
        if (c == '-') {
            cut = true;
        } else if (c == '[') {
            if (!ParseRow(tableId, tableScope))
                return false;
            if (cut) {
                // A cut row goes again from where it was filed, whatever the table's text said.
                cut = false;
                // m_lastRowPlace still names the row ParseRow has just filed. find is used at each
                // level so that the search creates no empty maps.
                auto scope = m_tables.find(m_lastRowPlace.tableScope);
                if (scope != m_tables.end()) {
                    auto table = scope->second.find(m_lastRowPlace.tableId);
                    if (table != scope->second.end()) {
                        auto rows = table->second.find(m_lastRowPlace.rowScope);
                        if (rows != table->second.end())
                            rows->second.erase(m_lastRowPlace.rowId);
                    }
                }
                // It pointed to the erased cells. m_lastRows stays valid, because only a row was
                // removed and not its map.
                m_currentRow = nullptr;
            }
        } else if (c == '{') {
            ParseTableMeta(tableId);
        } else {
            QByteArray reference(1, c);
            while ((c = NextChar()) != 0 && !IsWhiteSpace(c)) {
                if (c == '}')
                    return true;
                reference += c;
            }
            if (c == 0)
                return true;
            t_Id rowId = 0;
            int rowScope = 0;
            ParseScopeId(reference, rowId, rowScope);
            // Files the row without cells if it is new; cells it already has are kept.
            SetCurrentRow(tableScope, tableId, rowScope, rowId);
        }
    }
}

void C_KVMorkParser::ParseTableMeta(t_Id tableId)
{
    static const QByteArray kindStart = QByteArrayLiteral("(k^");
    if (LooksAt(kindStart)) {
        m_pos += kindStart.size();
        QByteArray column;
        // At most two characters are read as the hexadecimal id of a column, whose name tells the
        // kind; the column dictionary must therefore come earlier in the file.
        while (column.size() < 2 && PeekChar() != 0 && PeekChar() != '}')
            column += NextChar();
        const QString kind = GetColumn(ReadHex(column));
        if (kind == QLatin1String(kDeletedKind)) {
            m_deletedKindSeen = true;
            // The first table of the kind counts. The id is made absolute because FiledPlace files
            // tables that way, and GetAllNonEmptyTables compares with it.
            if (m_deletedTable == -1)
                m_deletedTable = Absolute(tableId);
        } else if (kind == QLatin1String(kPabKind)) {
            m_pabKindSeen = true;
            if (m_defaultTable == -1)
                m_defaultTable = Absolute(tableId);
        }
    }
    ParseMeta('}');
}

bool C_KVMorkParser::ParseRow(t_Id tableId, int tableScope)
{
    char c;
    const QByteArray idText = ReadId("([]", c);
    t_Id rowId = 0;
    int rowScope = 0;
    ParseScopeId(idText, rowId, rowScope);
    // Has to precede the cells, as StoreCell writes into the row chosen here.
    SetCurrentRow(tableScope, tableId, rowScope, rowId);

    for (;; c = NextChar()) {
        if (c == 0 || c == ']')
            return true;
        if (IsWhiteSpace(c))
            continue;
        if (c == '(') {
            m_cellMode = CELL_ROW;
            const bool goOn = ParseCell();
            m_cellMode = CELL_VALUE;
            if (!goOn)
                return false;
        } else if (c == '[') {
            ParseMeta(']');
        } else {
            return false;
        }
    }
}

// Takes three forms: (9C=text) in a dictionary, (^87=1A) for a literal in a row, and (^87^9C) for
// a reference to value 9C. The first caret only introduces the id; a second one ends it and marks
// the reference.
bool C_KVMorkParser::ParseCell()
{
    QByteArray id;
    QByteArray text;
    bool inId = true;
    bool reference = false;
    int carets = 0;
    for (;;) {
        const char c = NextChar();
        if (c == 0 || c == ')')
            break;
        if (c == '^') {
            ++carets;
            if (carets == 2) {
                inId = false;
                reference = true;
            } else if (carets > 2) {
                text += c;
            }
        } else if (c == '=') {
            if (inId)
                inId = false;
            else
                text += c;
        } else if (c == '$') {
            // Two hex digits make one byte. Bytes are gathered and decoded together at the end,
            // because a character may span several escapes: $C3$A9 is one letter, é.
            const char high = NextChar();
            const char low = high == 0 ? char(0) : NextChar();
            const int h = HexDigit(high);
            const int l = HexDigit(low);
            text += (h < 0 || l < 0) ? char(0) : char(h * 16 + l);
            if (high == 0 || low == 0)
                break;
        } else if (c == '\\') {
            const char next = NextChar();
            if (next == 0)
                break;
            // A backslash before a line end continues the text, with CR LF taken as one end.
            // Before another character it takes that character literally, so "\)" does not close
            // the cell.
            if (next == '\r' || next == '\n') {
                const char pair = PeekChar();
                if ((next == '\r' && pair == '\n') || (next == '\n' && pair == '\r'))
                    ++m_pos;
            } else {
                text += next;
            }
        } else if (inId) {
            if (!IsWhiteSpace(c))
                id += c;
        } else {
            text += c;
        }
    }
    StoreCell(id, text, reference);
    return true;
}

void C_KVMorkParser::StoreCell(const QByteArray& id, const QByteArray& text, bool reference)
{
    const QString decoded = DecodeText(text);
    // An empty cell is not stored, so a value the row already has in that column stays.
    if (decoded.isEmpty())
        return;
    const int key = ReadHex(id);
    switch (m_cellMode) {
    case CELL_COLUMN:
        m_columnDict[key] = decoded;
        break;
    case CELL_VALUE:
        m_valueDict[key] = decoded;
        break;
    case CELL_ROW: {
        if (!m_currentRow)
            return;
        int valueId;
        if (reference) {
            // The text is the hexadecimal id of a dictionary value: "9C" is stored as 156.
            valueId = ReadHex(decoded.toLatin1());
        } else {
            // Literal ids stay above every id a file may hold.
            if (m_nextLiteralId <= kMaxFileId + 1)
                return;
            // Literals get ids counting down from 7FFFFFFE and go into the value dictionary, so a
            // cell holds an id in both cases.
            valueId = --m_nextLiteralId;
            m_valueDict[valueId] = decoded;
        }
        (*m_currentRow)[key] = valueId;
        break;
    }
    }
}

// "1:^80" gives id 1 and scope 128; "1F" gives id 31 and leaves scope as passed.
void C_KVMorkParser::ParseScopeId(const QByteArray& text, t_Id& id, int& scope)
{
    const int colon = text.indexOf(':');
    if (colon < 0) {
        id = ReadHexId(text);
        return;
    }
    id = ReadHexId(text.left(colon));
    QByteArray part = text.mid(colon + 1);
    if (part.size() > 1 && part.at(0) == '^')
        part.remove(0, 1);
    scope = ReadHex(part);
}

// Scope 0 becomes the default scope and signs are dropped, so "-1F" and "1F" name the same row.
// Searches must use these absolute numbers.
C_KVMorkParser::s_RowPlace C_KVMorkParser::FiledPlace(int tableScope, t_Id tableId, int rowScope, t_Id rowId) const
{
    if (tableScope == 0)
        tableScope = m_defaultScope;
    if (rowScope == 0)
        rowScope = m_defaultScope;
    return { Absolute(tableScope), Absolute(tableId), Absolute(rowScope), Absolute(rowId) };
}

void C_KVMorkParser::SetCurrentRow(int tableScope, t_Id tableId, int rowScope, t_Id rowId)
{
    const s_RowPlace previous = m_lastRowPlace;
    m_lastRowPlace = FiledPlace(tableScope, tableId, rowScope, rowId);
    const s_RowPlace& place = m_lastRowPlace;
    if (!m_lastRows || place.tableScope != previous.tableScope || place.tableId != previous.tableId
        || place.rowScope != previous.rowScope)
        m_lastRows = &m_tables[place.tableScope][place.tableId][place.rowScope];
    t_Rows& rows = *m_lastRows;
    // A row id above the last one is appended with a hint, without a search. A known id returns
    // its existing cells, so a row met again is updated rather than replaced.
    if (rows.empty() || place.rowId > rows.rbegin()->first)
        m_currentRow = &rows.emplace_hint(rows.end(), place.rowId, t_Cells())->second;
    else
        m_currentRow = &rows[place.rowId];
    m_currentRowId = place.rowId;
}

const C_KVMorkParser::t_Tables* C_KVMorkParser::GetTables(int tableScope) const
{
    const auto found = m_tables.find(tableScope);
    return found == m_tables.end() ? nullptr : &found->second;
}

const C_KVMorkParser::t_Rows* C_KVMorkParser::GetRows(int rowScope, const t_Table& table)
{
    const auto found = table.find(rowScope);
    return found == table.end() ? nullptr : &found->second;
}

// Null means that the table scope does not occur; an empty list means that no table there, the
// deleted one aside, has a row with cells.
std::unique_ptr<QList<C_KVMorkParser::t_Id>> C_KVMorkParser::GetAllNonEmptyTables(int tableScope, int rowScope) const
{
    const t_Tables* tables = GetTables(tableScope);
    if (!tables)
        return nullptr;
    auto ids = std::make_unique<QList<t_Id>>();
    for (const auto& table : *tables) {
        if (table.first == m_deletedTable)
            continue;
        const t_Rows* rows = GetRows(rowScope, table.second);
        if (rows && std::any_of(rows->begin(), rows->end(), [](const auto& row) { return !row.second.empty(); }))
            ids->append(table.first);
    }
    return ids;
}

QString C_KVMorkParser::GetValue(int id) const
{
    const auto found = m_valueDict.find(id);
    return found == m_valueDict.end() ? QString() : found->second;
}

QString C_KVMorkParser::GetColumn(int id) const
{
    const auto found = m_columnDict.find(id);
    return found == m_columnDict.end() ? QString() : found->second;
}

// Returns the lowest matching id. The map runs in ascending order, so the loop can stop at the
// first id above kMaxFileId, where StoreCell keeps the literals.
int C_KVMorkParser::IsInValueDict(const QString& text) const
{
    for (const auto& entry : m_valueDict) {
        if (entry.first > kMaxFileId)
            break;
        if (entry.second == text)
            return entry.first;
    }
    return -1;
}

int C_KVMorkParser::IsInColumnDict(const QString& name) const
{
    for (const auto& entry : m_columnDict)
        if (entry.second == name)
            return entry.first;
    return -1;
}

void C_KVMorkParser::AddToValueDict(int id, const QString& text)
{
    m_valueDict[id] = text;
}

int C_KVMorkParser::MaxGroup() const
{
    return m_groups.isEmpty() ? -1 : *std::max_element(m_groups.begin(), m_groups.end());
}

int C_KVMorkParser::MaxDictValues() const
{
    // upper_bound finds the first id above the file range; the entry before it has the greatest id
    // within it.
    auto last = m_valueDict.upper_bound(kMaxFileId);
    return last == m_valueDict.begin() ? 0 : std::prev(last)->first;
}

int C_KVMorkParser::MaxDictColumns() const
{
    return m_columnDict.empty() ? 0 : m_columnDict.rbegin()->first;
}

QString C_KVMorkParser::CharToString(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(QLatin1Char('$'));
    text += QLatin1Char(digits[byte >> 4]);
    text += QLatin1Char(digits[byte & 0xF]);
    return text;
}

// Escapes text the way ParseCell undoes it: "a)é" becomes "a\)$C3$A9". Unescaped, ")" would end
// the cell, "$" start a hex escape and "\" take the next character.
QString C_KVMorkParser::StringToThunderbirdString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QString result;
    int i = 0;
    while (i < bytes.size() && i < kMaxTextBytes) {
        const unsigned char byte = static_cast<unsigned char>(bytes.at(i));
        if (byte < 0x80) {
            if (byte == ')' || byte == '$' || byte == '\\')
                result += QLatin1Char('\\');
            result += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        // A character begun before the limit is written whole.
        const int length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // The first byte tells the length: C3 starts two bytes, E2 three.
        for (int k = 0; k < length && i < bytes.size(); ++k, ++i)
            result += CharToString(static_cast<unsigned char>(bytes.at(i)));
    }
    return result;
}

std::unique_ptr<std::vector<st_mailItem>> C_KVMorkParser::GetMailsFromTable(
    int tableScope, t_Id tableId, int rowScope) const
{
    // Looked up by name, as its id comes from the file's own column dictionary; -1 when missing.
    const int storeToken = IsInColumnDict(QStringLiteral("storeToken"));
    const t_Tables* tables = GetTables(tableScope);
    if (!tables)
        return nullptr;
    const auto table = tables->find(tableId);
    if (table == tables->end())
        return nullptr;
    const t_Rows* rows = GetRows(rowScope, table->second);
    if (!rows)
        return nullptr;
    auto items = std::make_unique<std::vector<st_mailItem>>();
    for (const auto& row : *rows) {
        const auto size = row.second.find(kSizeColumn);
        if (size == row.second.end())
            continue;
        // The row id serves as offset unless a readable storeToken replaces it: row 5 with "1200"
        // gives 1200. The token is decimal, the size hexadecimal.
        unsigned long long offset = static_cast<unsigned long long>(row.first);
        const auto token = storeToken < 0 ? row.second.end() : row.second.find(storeToken);
        if (token != row.second.end())
            ReadStoreToken(GetValue(token->second), offset);
        items->push_back({ offset, ReadHexSize(GetValue(size->second)) });
    }
    // Message keys need not follow the mbox order; two rows at one offset are one message, the row
    // met first stays.
    std::stable_sort(
        items->begin(), items->end(), [](const st_mailItem& a, const st_mailItem& b) { return a.offset < b.offset; });
    // unique drops only neighbours, so it depends on the sort above.
    items->erase(std::unique(items->begin(), items->end(),
                     [](const st_mailItem& a, const st_mailItem& b) { return a.offset == b.offset; }),
        items->end());
    return items;
}

const std::vector<st_mailItem>* C_KVMorkParser::GetMailsItems()
{
    // The parser owns the result; a pointer from an earlier call ends here.
    m_mailItems.reset();
    const std::unique_ptr<QList<t_Id>> tables = GetAllNonEmptyTables(kMailScope, kMailScope);
    if (!tables)
        return nullptr;
    for (const t_Id tableId : *tables) {
        std::unique_ptr<std::vector<st_mailItem>> items = GetMailsFromTable(kMailScope, tableId, kMailScope);
        if (!items)
            continue;
        if (!m_mailItems) {
            m_mailItems = std::move(items);
            continue;
        }
        // Both lists are ascending; a message already listed keeps the record of the earlier table.
        std::vector<st_mailItem> merged;
        merged.reserve(m_mailItems->size() + items->size());
        auto a = m_mailItems->begin();
        auto b = items->begin();
        while (a != m_mailItems->end() || b != items->end()) {
            if (b == items->end() || (a != m_mailItems->end() && a->offset <= b->offset)) {
                // With 0, 500 in the first list and 500, 900 in the second, the second 500 is
                // passed over and the result is 0, 500, 900.
                if (b != items->end() && a->offset == b->offset)
                    ++b;
                merged.push_back(*a++);
            } else {
                merged.push_back(*b++);
            }
        }
        *m_mailItems = std::move(merged);
    }
    return m_mailItems.get();
}

int C_KVMorkParser::RowValueHex(const t_Cells& cells, int column, bool& ok) const
{
    // ok tells a stored count of 0 from a missing or unreadable one.
    ok = false;
    const auto cell = cells.find(column);
    if (cell == cells.end())
        return 0;
    const QString text = GetValue(cell->second);
    if (text.isEmpty())
        return 0;
    return ReadHex(text.toLatin1(), &ok);
}

int C_KVMorkParser::GetNbMails()
{
    struct s_Place {
        int tableScope, tableId, rowScope;
    };
    // A folder row written outside any table, then the same row inside the folder table.
    const s_Place places[] = { { kMailScope, 0, kFolderScope }, { kFolderScope, 1, kMailScope } };
    m_countFromFolderTable = false;
    // Row 1 of each place is tried, and the first readable count wins. The flag records that the
    // first place gave none; it stays set when both fail and -1 is returned.
    for (const s_Place& place : places) {
        const t_Tables* tables = GetTables(place.tableScope);
        const auto table = tables ? tables->find(place.tableId) : t_Tables::const_iterator();
        if (tables && table != tables->end()) {
            const t_Rows* rows = GetRows(place.rowScope, table->second);
            const auto row = rows ? rows->find(1) : t_Rows::const_iterator();
            if (rows && row != rows->end()) {
                bool ok = false;
                const int count = RowValueHex(row->second, kCountColumn, ok);
                if (ok)
                    return count;
            }
        }
        m_countFromFolderTable = true;
    }
    return -1;
}

QStringList C_KVMorkParser::GetMailsInfos()
{
    // Must run first: it sets m_countFromFolderTable, which picks table 0 or 1 below.
    const int count = GetNbMails();
    QStringList lines;
    const t_Tables* tables = GetTables(kMailScope);
    const auto table = tables ? tables->find(m_countFromFolderTable ? 0 : 1) : t_Tables::const_iterator();
    const t_Rows* rows = tables && table != tables->end() ? GetRows(kMailScope, table->second) : nullptr;
    if (rows) {
        for (const auto& row : *rows) {
            const auto size = row.second.find(kSizeColumn);
            if (size != row.second.end())
                lines << QStringLiteral("Offset : ") + QString::number(row.first) + QStringLiteral("\tsize : ")
                        + GetValue(size->second);
        }
    }
    // An unknown count is -1 and equals no number of lines, so it reads as a mismatch.
    m_countMatches = count == lines.size();
    return lines;
}
