/*
 * Turns a textual pattern into a non-deterministic automaton in three passes, each working on the
 * finished result of the one before. The pattern is first cut into tokens, with escapes resolved
 * and aliases substituted. A recursive descent parser then turns the tokens into a flat vector of
 * nodes that refer to each other by index, and the tree is finally folded bottom-up into one
 * automaton. A failure in the first two passes ends the work with null before any automaton
 * exists. Aliases must be in their list before the pattern that uses them is compiled.
 */
#include "foundation/FSALex.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum e_Token {
    // Closes the token list. No parser rule consumes it, so Peek always has a token to read.
    TOKEN_END,
    TOKEN_TEXT,
    TOKEN_OPEN,
    TOKEN_CLOSE,
    TOKEN_SET_OPEN,
    TOKEN_SET_CLOSE,
    TOKEN_STAR,
    TOKEN_PLUS,
    TOKEN_OPTIONAL,
    TOKEN_OR,
};

struct s_Token {
    e_Token type;
    std::string text;
};

// Blanks produce no token but end a text, which decides what a suffix applies to: "ab*" repeats
// "ab", while "a b*" repeats only "b".
bool IsSeparator(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// Leaves *type untouched when it returns false. '^' and '-' are not listed because they matter
// only inside a set, where Set interprets them.
bool SpecialToken(unsigned char c, e_Token* type)
{
    switch (c) {
    case '(':
        *type = TOKEN_OPEN;
        return true;
    case ')':
        *type = TOKEN_CLOSE;
        return true;
    case '[':
        *type = TOKEN_SET_OPEN;
        return true;
    case ']':
        *type = TOKEN_SET_CLOSE;
        return true;
    case '*':
        *type = TOKEN_STAR;
        return true;
    case '+':
        *type = TOKEN_PLUS;
        return true;
    case '?':
        *type = TOKEN_OPTIONAL;
        return true;
    case '|':
        *type = TOKEN_OR;
        return true;
    default:
        return false;
    }
}

// Only a whole text token is replaced, and the first matching record wins. The value is not
// tokenized again, so a '(' or '*' in it stays a plain byte.
void ReplaceAlias(std::string* text, const PArray* aliases)
{
    if (!aliases)
        return;
    for (int i = 0; i < aliases->count; ++i) {
        const FSA_Alias* alias = static_cast<const FSA_Alias*>(aliases->items[i]);
        if (alias->nameLength == static_cast<int>(text->size())
            && std::memcmp(alias->name, text->data(), text->size()) == 0) {
            text->assign(alias->value, alias->valueLength);
            return;
        }
    }
}

bool Tokenize(const unsigned char* pattern, int length, const PArray* aliases, std::vector<s_Token>* tokens)
{
    int pos = 0;
    while (pos < length) {
        const unsigned char c = pattern[pos];
        e_Token type;
        if (IsSeparator(c)) {
            ++pos;
            continue;
        }
        if (SpecialToken(c, &type)) {
            tokens->push_back({ type, std::string() });
            ++pos;
            continue;
        }
        std::string text;
        // The first byte is already known to be neither separator nor special, so each round takes
        // at least one byte and the outer loop advances.
        while (pos < length && !IsSeparator(pattern[pos]) && !SpecialToken(pattern[pos], &type)) {
            if (pattern[pos] == '\\') {
                if (pos + 1 >= length)
                    return false;
                // The escaped byte skips the loop's tests, so "\(" or an escaped blank becomes
                // part of the text.
                text.push_back(static_cast<char>(pattern[pos + 1]));
                pos += 2;
            } else {
                text.push_back(static_cast<char>(pattern[pos]));
                ++pos;
            }
        }
        // Runs inside brackets too: with an alias "digit" of value "0-9", "[digit]" reaches Set as
        // "0-9". The length limit comes afterwards so that it covers the substituted value.
        ReplaceAlias(&text, aliases);
        if (static_cast<int>(text.size()) > FSA_LEX_MAX_TEXT)
            return false;
        tokens->push_back({ TOKEN_TEXT, text });
    }
    tokens->push_back({ TOKEN_END, std::string() });
    return true;
}

// A node of the parse tree: a leaf (kind of FSA_Create_From_String), or an operator over one
// (left) or two (left, right) nodes.
struct s_Node {
    bool leaf;
    int code;
    std::string bytes;
    // Indices into the node vector, which stay valid when it reallocates. Children are pushed
    // before their parent, so they have smaller indices; right is -1 for a one-operand operator.
    int left;
    int right;
};

// Precedence follows the call chain: suffixes bind tightest, then concatenation, then '|'. "a
// b*|c" gives a=0, b=1, star(1)=2, concat(0,2)=3, c=4, or(3,4)=5. Each rule returns a node index,
// or -1, which its callers pass upwards.
class C_Parser
{
public:
    explicit C_Parser(const std::vector<s_Token>& tokens)
        : m_tokens(tokens)
    {
    }

    // Index of the root node, or -1 when the tokens are not one expression.
    int Parse()
    {
        const int root = Expression();
        // Leftover tokens mean failure: "a)" parses "a" and stops at the bracket.
        if (root < 0 || Peek() != TOKEN_END)
            return -1;
        return root;
    }

    const std::vector<s_Node>& Nodes() const { return m_nodes; }

private:
    e_Token Peek() const { return m_tokens[m_pos].type; }

    int Push(s_Node node)
    {
        if (static_cast<int>(m_nodes.size()) >= FSA_LEX_MAX_NODES)
            return -1;
        m_nodes.push_back(std::move(node));
        return static_cast<int>(m_nodes.size()) - 1;
    }

    int Operator(int op, int left, int right) { return Push({ false, op, std::string(), left, right }); }

    int Expression()
    {
        int node = Term();
        while (node >= 0 && Peek() == TOKEN_OR) {
            ++m_pos;
            const int right = Term();
            node = right < 0 ? -1 : Operator(FSA_OP_OR, node, right);
        }
        return node;
    }

    int Term()
    {
        int node = Factor();
        // Concatenation has no token of its own; a token that can start an atom implies it.
        while (node >= 0 && (Peek() == TOKEN_TEXT || Peek() == TOKEN_OPEN || Peek() == TOKEN_SET_OPEN)) {
            const int right = Factor();
            node = right < 0 ? -1 : Operator(FSA_OP_CONCAT, node, right);
        }
        return node;
    }

    int Factor()
    {
        int node = Atom();
        // Suffixes stack from the inside out, so "a*?" is the optional form of "a*".
        while (node >= 0) {
            const e_Token type = Peek();
            int op;
            if (type == TOKEN_STAR)
                op = FSA_OP_STAR;
            else if (type == TOKEN_PLUS)
                op = FSA_OP_PLUS;
            else if (type == TOKEN_OPTIONAL)
                op = FSA_OP_OPTIONAL;
            else
                break;
            ++m_pos;
            node = Operator(op, node, -1);
        }
        return node;
    }

    int Atom()
    {
        switch (Peek()) {
        case TOKEN_TEXT:
            return Push({ true, FSA_STRING_TEXT, m_tokens[m_pos++].text, -1, -1 });
        case TOKEN_OPEN: {
            ++m_pos;
            const int node = Expression();
            if (node < 0 || Peek() != TOKEN_CLOSE)
                return -1;
            ++m_pos;
            // Parentheses add no node; they only change how the nodes inside are grouped.
            return node;
        }
        case TOKEN_SET_OPEN: {
            ++m_pos;
            if (Peek() != TOKEN_TEXT)
                return -1;
            const std::string text = m_tokens[m_pos++].text;
            if (Peek() != TOKEN_SET_CLOSE)
                return -1;
            ++m_pos;
            return Set(text);
        }
        default:
            return -1;
        }
    }

    // Expands ranges into single bytes. For "a-d", 'a' is copied first, then the dash adds 'b',
    // 'c' and 'd' and skips the upper bound. A dash in first or last place is an ordinary member.
    int Set(const std::string& text)
    {
        if (text.empty())
            return -1;
        const bool excluded = text[0] == '^';
        const std::string members = excluded ? text.substr(1) : text;
        std::string expanded;
        const int count = static_cast<int>(members.size());
        for (int i = 0; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(members[i]);
            if (c == '-' && i > 0 && i < count - 1) {
                const unsigned char low = static_cast<unsigned char>(members[i - 1]);
                const unsigned char high = static_cast<unsigned char>(members[i + 1]);
                // Bytes from 0x80 up are parts of multi-byte UTF-8 characters, so a byte range
                // over them would not be a range of characters.
                if (low >= 0x80 || high >= 0x80)
                    return -1;
                for (int b = low + 1; b <= high; ++b)
                    expanded.push_back(static_cast<char>(b));
                ++i;
            } else {
                expanded.push_back(static_cast<char>(c));
            }
            if (static_cast<int>(expanded.size()) > FSA_LEX_MAX_SET)
                return -1;
        }
        return Push({ true, excluded ? FSA_STRING_EXCLUDED_SET : FSA_STRING_SET, expanded, -1, -1 });
    }

    // Held by reference: the token vector must outlive the parser.
    const std::vector<s_Token>& m_tokens;
    std::vector<s_Node> m_nodes;
    size_t m_pos = 0;
};

// The combining functions leave their arguments unchanged, so the operands are still owned here
// and are destroyed once the result exists. The caller owns the returned automaton.
FSA* Build(const std::vector<s_Node>& nodes, int index)
{
    const s_Node& node = nodes[index];
    if (node.leaf)
        return FSA_Create_From_String(node.bytes.data(), static_cast<int>(node.bytes.size()), node.code);
    FSA* left = Build(nodes, node.left);
    if (node.right < 0) {
        FSA* result = FSA_Create_From_One_FSA(left, node.code);
        FSA_Destroy(left);
        return result;
    }
    FSA* right = Build(nodes, node.right);
    FSA* result = FSA_Create_From_Two_FSA(left, right, node.code);
    FSA_Destroy(left);
    FSA_Destroy(right);
    return result;
}

} // namespace

void Add_Alias(PArray* list, int nameLength, const char* name, int valueLength, const char* value)
{
    // One block per record, so that the list's plain free() releases the copies too.
    char* block = static_cast<char*>(std::malloc(sizeof(FSA_Alias) + nameLength + valueLength + 2));
    FSA_Alias* alias = reinterpret_cast<FSA_Alias*>(block);
    alias->nameLength = nameLength;
    alias->name = block + sizeof(FSA_Alias);
    alias->valueLength = valueLength;
    // The name's terminator sits between the two copies: with a 5-byte name the value starts 6
    // bytes after the name. The 2 extra bytes allocated are the two terminators.
    alias->value = alias->name + nameLength + 1;
    if (nameLength > 0)
        std::memcpy(alias->name, name, nameLength);
    alias->name[nameLength] = 0;
    if (valueLength > 0)
        std::memcpy(alias->value, value, valueLength);
    alias->value[valueLength] = 0;
    PArray_Append(list, alias);
}

void Destroy_Alias(PArray* list)
{
    PArray_Destroy(list);
}

// A pattern of blanks alone also gives null, since the parser then finds no atom.
FSA* FSA_Create_From_Lex(const char* pattern, int length, const PArray* aliases)
{
    if (!pattern || length <= 0 || length > FSA_LEX_MAX_PATTERN)
        return nullptr;
    std::vector<s_Token> tokens;
    if (!Tokenize(reinterpret_cast<const unsigned char*>(pattern), length, aliases, &tokens))
        return nullptr;
    C_Parser parser(tokens);
    const int root = parser.Parse();
    if (root < 0)
        return nullptr;
    return Build(parser.Nodes(), root);
}
