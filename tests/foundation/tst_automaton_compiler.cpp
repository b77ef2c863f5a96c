/*
 * Checks the path from pattern text to automaton: first the languages compiled patterns accept,
 * the patterns and sizes that are refused and the replacement of aliases, then the construction
 * functions underneath, down to state numbers and edge counts. Language checks run each string
 * through the non-deterministic automaton and through the minimal table made from it, so a
 * difference between the two also fails. The construction tests rely on edges and end states being
 * kept sorted, since they address them by index.
 */
#include "tests/foundation/AutomatonTestUtils.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct s_Language {
    const char* pattern;
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
};

// Compiled patterns end with value 0 and a string that is not accepted gives -1, so exact results
// are compared. The table is built from a copy, which leaves the automaton usable for the direct
// run. The null check returns from this helper only; the caller's loop goes on with the next
// pattern.
void ExpectLanguage(FSA* fsa, const s_Language& language)
{
    ASSERT_NE(fsa, nullptr) << language.pattern;
    const DFAPtr dfa = MinimalDfa(fsa);
    for (const std::string& input : language.accepted) {
        EXPECT_EQ(NfaMatch(fsa, input), 0) << language.pattern << " should accept \"" << input << "\"";
        EXPECT_EQ(DfaMatch(dfa.get(), input), 0) << language.pattern << " (table) should accept \"" << input << "\"";
    }
    for (const std::string& input : language.rejected) {
        EXPECT_EQ(NfaMatch(fsa, input), -1) << language.pattern << " should reject \"" << input << "\"";
        EXPECT_EQ(DfaMatch(dfa.get(), input), -1) << language.pattern << " (table) should reject \"" << input << "\"";
    }
}

const FSA_Edge* Edge(const FSA* fsa, int index)
{
    return static_cast<const FSA_Edge*>(fsa->edges->items[index]);
}

const FSA_EndState* End(const FSA* fsa, int index)
{
    return static_cast<const FSA_EndState*>(fsa->endStates->items[index]);
}

// Find_Edge gives the position where the edge belongs even when it is absent, and that may be the
// count itself. Hence the bounds check first and the comparison of all three fields after it.
bool HasEdge(const FSA* fsa, int from, int symbol, int to)
{
    const int index = Find_Edge(fsa, from, symbol, to);
    if (index >= fsa->edges->count)
        return false;
    const FSA_Edge* edge = Edge(fsa, index);
    return edge->from == from && edge->symbol == symbol && edge->to == to;
}

// The order is by symbol, then source state, then target state. The comparison is strict, so a
// duplicate edge fails as well.
void ExpectSortedEdges(const FSA* fsa)
{
    for (int i = 1; i < fsa->edges->count; ++i) {
        const FSA_Edge* a = Edge(fsa, i - 1);
        const FSA_Edge* b = Edge(fsa, i);
        const bool ordered = a->symbol < b->symbol || (a->symbol == b->symbol && a->from < b->from)
            || (a->symbol == b->symbol && a->from == b->from && a->to < b->to);
        ASSERT_TRUE(ordered) << "edge " << i;
    }
}

// One character for each multi-byte UTF-8 length: two, three and four bytes.
const std::string kE = "\xC3\xA9"; // é
const std::string kEuro = "\xE2\x82\xAC";
const std::string kClef = "\xF0\x9D\x84\x9E";

} // namespace

TEST(AutomatonCompiler, PatternsAcceptTheirLanguage)
{
    // Unescaped blanks and tabs only separate tokens, so "a b" accepts "ab". An excluded set
    // consumes one whole UTF-8 character: "[^]" takes the two bytes of é as one match, while a
    // lone continuation byte or a cut-off sequence is rejected. A dash is a plain member at either
    // end of a set, and a reversed range such as "[z-a]" keeps just its first character.
    const s_Language languages[] = {
        { "ab|cd", { "ab", "cd" }, { "", "a", "abcd", "ac", "abd", "cdab" } },
        { "a b", { "ab" }, { "a b", "a", "b", "ba" } },
        { "a\t(b)", { "ab" }, { "a\tb" } },
        { "[^/]*", { "", "abc", kE + "x" + kEuro + kClef, ". *" },
            { "a/b", "/", "\xFF", "\x80", "a\xC3", "\xF8\x80\x80\x80" } },
        { "[^]*", { "", "/", "a/b/" + kE, kClef + kClef }, { "\xFF", "\xBF", "\xE2\x82" } },
        { "[^]", { "a", "/", kE, kEuro, kClef }, { "", "ab", kE + "a" } },
        { "[^ab]", { "c", kE }, { "a", "b", "" } },
        { "[a-c]", { "a", "b", "c" }, { "d", "`", "-", "ab", "" } },
        { "[z-a]", { "z" }, { "a", "-", "m" } },
        { "[-a]", { "-", "a" }, { "b" } },
        { "[a-]", { "a", "-" }, { "b" } },
        { "[a-ce-g]", { "a", "c", "e", "g" }, { "d", "h", "-" } },
        { "a\\*", { "a*" }, { "a", "aa", "" } },
        { "\\(x\\)\\ \\|", { "(x) |" }, { "x", "(x)|" } },
        { "[\\]\\[]", { "]", "[" }, { "\\" } },
        { "(ab)+", { "ab", "abab" }, { "", "a", "aba" } },
        { "a b?c", { "ac", "abc" }, { "abbc", "a" } },
        { "a*?+", { "", "a", "aaa" }, { "b" } },
        { "(a|b)*abb", { "abb", "aabb", "babb", "ababb" }, { "ab", "abba", "" } },
        { "x(a|b|c)y", { "xay", "xby", "xcy" }, { "xy", "xaby" } },
        { "a|b c*", { "a", "b", "bccc" }, { "ac", "", "c" } },
        { "\xC3\xA9t\xC3\xA9", { kE + "t" + kE }, { "ete", "\xC3t\xC3" } },
        // A postfix operator applies to the whole literal token before it.
        { "ab*", { "", "ab", "abab" }, { "a", "abb" } },
        { "ab?c", { "c", "abc" }, { "ac" } },
        { "a|bc*", { "a", "", "bcbc" }, { "b", "bcc" } },
        { "(ab)*", { "", "abab" }, { "abb" } },
    };
    for (const s_Language& language : languages) {
        const FSAPtr fsa = Compile(language.pattern);
        ExpectLanguage(fsa.get(), language);
    }
}

TEST(AutomatonCompiler, StarAndOptionalOfAnOperandThatReentersItsStart)
{
    // The start state of "(ab)*c" is re-entered after "ab"; taking it as an end state would make
    // the outer star accept "ab". Such operands get a fresh start state.
    const s_Language languages[] = {
        { "((ab)*c)*", { "", "c", "abc", "cc", "ababcabc" }, { "ab", "abab", "abca", "a" } },
        { "((ab)*c)?", { "", "c", "abc" }, { "ab", "cc" } },
        { "(a+b)?", { "", "ab", "aab" }, { "a", "aa", "b" } },
        { "(a+b)*", { "", "ab", "abaab" }, { "a", "aba" } },
        { "(a+)*", { "", "a", "aaaa" }, { "b" } },
        { "(a*)?", { "", "a", "aa" }, { "b" } },
    };
    // In "(a+b)?" the operand's start is reached again after each "a", so marking that state as an
    // end would also accept "a" and "aa", which the rejected list rules out.
    for (const s_Language& language : languages) {
        const FSAPtr fsa = Compile(language.pattern);
        ExpectLanguage(fsa.get(), language);
    }
    // Where the start is not re-entered the construction keeps the operand's states.
    const FSAPtr plain = Compile("(ab)*");
    EXPECT_EQ(plain->stateCount, 3);
    // Here just the end state of "a+" leads back to its start. Whoever returns there has already
    // read a complete word, so the start can become an end state without widening the language,
    // and two states are enough.
    const FSAPtr starOfPlus = Compile("(a+)*");
    EXPECT_EQ(starOfPlus->stateCount, 2);
}

TEST(AutomatonCompiler, RefusedPatternsGiveNull)
{
    // Besides missing operands and unclosed brackets, these cover blanks and operators left
    // unescaped in a set, ranges with a multi-byte character at one end, and a text one byte over
    // the limit of 2048. In "[^]]" the first closing bracket ends the set and the second one is
    // left over.
    const std::string refused[] = {
        "",
        "   ",
        "ab\\",
        "(ab",
        "[ab",
        "[]",
        "ab)",
        "()",
        "|a",
        "a|",
        "a||b",
        "*a",
        "[a b]",
        "[(]",
        "[^]]",
        "[a-" + kE + "]",
        "[" + kE + "-z]",
        std::string(2049, 'a'),
    };
    for (const std::string& pattern : refused)
        EXPECT_EQ(Compile(pattern), nullptr) << "\"" << pattern << "\"";
    // A null text with length 0 is refused like an empty pattern.
    EXPECT_EQ(FSA_Create_From_Lex(nullptr, 0, nullptr), nullptr);
}

TEST(AutomatonCompiler, LimitsOfTextSetsAndNodes)
{
    const FSAPtr longest = Compile(std::string(2048, 'a'));
    ASSERT_NE(longest, nullptr);
    EXPECT_TRUE(Accepts(longest.get(), std::string(2048, 'a')));

    // A set of 4096 bytes after its ranges are expanded is the most accepted.
    std::string set = "[";
    for (int i = 0; i < 4096 / 26; ++i)
        set += "a-z";
    // 157 ranges of 26 letters give 4082 bytes, so 14 more reach 4096 exactly and 15 go over. The
    // pattern text itself is under 500 bytes, which keeps the text limit out of this check.
    std::string fits = set + std::string(4096 - (4096 / 26) * 26, 'a') + "]";
    EXPECT_NE(Compile(fits), nullptr);
    EXPECT_EQ(Compile(set + std::string(4096 - (4096 / 26) * 26 + 1, 'a') + "]"), nullptr);

    // 600 "a*" make 1799 nodes, 1024 of them 3071.
    std::string nodes;
    // Each "a*" is a leaf and a star, and joining n of them takes n - 1 concatenations: 600 + 600
    // + 599 = 1799.
    for (int i = 0; i < 600; ++i)
        nodes += "a*";
    const FSAPtr many = Compile(nodes);
    ASSERT_NE(many, nullptr);
    EXPECT_TRUE(Accepts(many.get(), "aaaa"));
    // The text now has 2048 bytes, which is still allowed, so the refusal comes from the node
    // count.
    for (int i = 600; i < 1024; ++i)
        nodes += "a*";
    EXPECT_EQ(Compile(nodes), nullptr);
}

TEST(AutomatonCompiler, AliasesReplaceWholeLiteralTokens)
{
    PArray* aliases = PArray_Create();
    Add_Alias(aliases, 4, "NAME", 3, "x y");
    Add_Alias(aliases, 4, "META", 4, "(a|)");
    const std::string accented = "/Users/" + kE + "lo";
    Add_Alias(aliases, 4, "HOME", static_cast<int>(accented.size()), accented.data());
    Add_Alias(aliases, 5, "EMPTY", 0, "");
    // A second alias of the same name has no effect: "NAME" goes on giving "x y" and rejects "z".
    Add_Alias(aliases, 4, "NAME", 1, "z");

    // An alias applies when the whole literal token equals its name, so "NAMEx" stays as written
    // while "NAME x" gives "x yx". The inserted text is literal: the operators in META lose their
    // meaning, and the blank in "x y" becomes a character to match, or a member when the alias
    // stands in a set.
    const s_Language languages[] = {
        { "NAME", { "x y" }, { "xy", "x", "z" } },
        { "[NAME]", { "x", " ", "y" }, { "x y", "z" } },
        { "META", { "(a|)" }, { "a", "" } },
        { "HOME /[^]*", { accented + "/", accented + "/x" }, { "/Users/elo/x", accented } },
        { "NAMEx", { "NAMEx" }, { "x yx" } },
        { "HOME/", { "HOME/" }, { accented + "/" } },
        { "NAME x", { "x yx" }, { "NAMEx" } },
        { "EMPTY", { "" }, { "EMPTY" } },
        { "a EMPTY b", { "ab" }, { "a b" } },
    };
    for (const s_Language& language : languages) {
        const FSAPtr fsa = Compile(language.pattern, aliases);
        ExpectLanguage(fsa.get(), language);
    }
    // An alias that leaves the set empty is an empty set text.
    EXPECT_EQ(Compile("[EMPTY]", aliases), nullptr);
    Destroy_Alias(aliases);
    Destroy_Alias(nullptr);
}

TEST(AutomatonCompiler, CompiledEndStatesCarryValueZero)
{
    const FSAPtr fsa = Compile("a|b*|(c)?d");
    ASSERT_NE(fsa, nullptr);
    ASSERT_GT(fsa->endStates->count, 0);
    for (int i = 0; i < fsa->endStates->count; ++i)
        EXPECT_EQ(End(fsa.get(), i)->value, 0);
    ExpectSortedEdges(fsa.get());
    // Overwrites the value of each end state; the recognizer returns that value on a match, which
    // is how a caller can tell patterns apart.
    FSA_Set_Return_Value(fsa.get(), 7);
    for (int i = 0; i < fsa->endStates->count; ++i)
        EXPECT_EQ(End(fsa.get(), i)->value, 7);
    EXPECT_EQ(NfaMatch(fsa.get(), "d"), 7);
}

TEST(AutomatonConstructions, EdgesStaySortedWithoutDuplicates)
{
    FSA* fsa = FSA_Create();
    EXPECT_EQ(fsa->alphabetSize, 256);
    EXPECT_EQ(fsa->stateCount, 0);
    // Added out of order and with one duplicate. The sorted result is epsilon, 'a', 'b' from 0,
    // 'b' from 2, then 0xE9, which shows that bytes above 127 compare as positive numbers.
    Add_Edge(fsa, 2, 'b', 3);
    Add_Edge(fsa, 0, 'b', 1);
    Add_Edge(fsa, 1, 'a', 2);
    Add_Edge(fsa, 0, 'b', 1);
    Add_Edge(fsa, 0, FSA_EPSILON, 4);
    Add_Edge(fsa, 0, 0xE9, 4);
    ASSERT_EQ(fsa->edges->count, 5);
    ExpectSortedEdges(fsa);
    EXPECT_EQ(Edge(fsa, 0)->symbol, FSA_EPSILON);
    EXPECT_EQ(Edge(fsa, 4)->symbol, 0xE9);
    EXPECT_EQ(Find_Edge(fsa, 0, 'b', 1), 2);
    // This edge does not exist; 3 is where it would be inserted, between the 'b' edges from states
    // 0 and 2.
    EXPECT_EQ(Find_Edge(fsa, 1, 'b', 0), 3);
    EXPECT_EQ(Find_Edge_Between(fsa, 2, 'b', 3, 2, 4), 3);

    Rem_Edge(fsa, 0, 'b', 1);
    // Removing an edge that is already gone changes nothing.
    Rem_Edge(fsa, 0, 'b', 1);
    EXPECT_EQ(fsa->edges->count, 4);
    EXPECT_FALSE(HasEdge(fsa, 0, 'b', 1));

    Add_End_State(fsa, 3, 5);
    Add_End_State(fsa, 1, 2);
    // State 3 is an end state already, so its first value, 5, is kept and the 9 is dropped.
    Add_End_State(fsa, 3, 9);
    ASSERT_EQ(fsa->endStates->count, 2);
    EXPECT_EQ(End(fsa, 0)->state, 1);
    EXPECT_EQ(End(fsa, 1)->value, 5);
    EXPECT_EQ(Find_End_State(fsa, 3), 1);
    // Unlike Find_Edge, a missing end state gives -1 and not an insertion position.
    EXPECT_EQ(Find_End_State(fsa, 2), -1);
    FSA_Destroy(fsa);
    FSA_Destroy(nullptr);
}

TEST(AutomatonConstructions, LeavesHaveTheirShapes)
{
    // A text of n bytes becomes a chain of n + 1 states. Bytes are taken singly, so a lone 0xE9 is
    // allowed here although it is not valid UTF-8.
    const FSAPtr text(FSA_Create_From_String("a\xE9z", 3, FSA_STRING_TEXT));
    EXPECT_EQ(text->stateCount, 4);
    EXPECT_TRUE(HasEdge(text.get(), 1, 0xE9, 2));
    ASSERT_EQ(text->endStates->count, 1);
    EXPECT_EQ(End(text.get(), 0)->state, 3);

    const FSAPtr empty(FSA_Create_From_String("", 0, FSA_STRING_TEXT));
    EXPECT_EQ(empty->stateCount, 1);
    EXPECT_EQ(End(empty.get(), 0)->state, 0);
    EXPECT_EQ(NfaMatch(empty.get(), ""), 0);

    const FSAPtr set(FSA_Create_From_String("aba", 3, FSA_STRING_SET));
    EXPECT_EQ(set->stateCount, 2);
    // The repeated 'a' would give the same edge twice, and duplicates are not stored.
    EXPECT_EQ(set->edges->count, 2);

    const FSAPtr any(FSA_Create_From_String("", 0, FSA_STRING_EXCLUDED_SET));
    EXPECT_EQ(any->stateCount, 8);
    // From the start go 127 one-byte characters and 32, 16 and 8 lead bytes for two, three and
    // four bytes. Their chains need 1 + 2 + 3 = 6 states between, each with 64 continuation bytes;
    // with the start and the end that makes 8 states.
    EXPECT_EQ(any->edges->count, 127 + 32 + 16 + 8 + 6 * 64);
    EXPECT_EQ(End(any.get(), 0)->state, 7);
    // Only single-byte members exclude anything.
    const FSAPtr excluded(FSA_Create_From_String("/\xC3", 2, FSA_STRING_EXCLUDED_SET));
    // Only the '/' edge is missing. 0xC3 is a lead byte, and dropping it would shut out a whole
    // group of two-byte characters.
    EXPECT_EQ(excluded->edges->count, any->edges->count - 1);
    EXPECT_FALSE(HasEdge(excluded.get(), 0, '/', 7));
    EXPECT_TRUE(HasEdge(excluded.get(), 0, 0xC3, 1));

    // An unknown kind of string gives null.
    EXPECT_EQ(FSA_Create_From_String("a", 1, 3), nullptr);
    EXPECT_EQ(FSA_Create_From_String("a", 1, 0), nullptr);
}

TEST(AutomatonConstructions, CombinationsNumberStatesAndKeepTheirArguments)
{
    const FSAPtr ab(FSA_Create_From_String("ab", 2, FSA_STRING_TEXT));
    const FSAPtr c(FSA_Create_From_String("c", 1, FSA_STRING_TEXT));
    // A value other than 0 shows in the results below which operand a match ended in.
    FSA_Set_Return_Value(c.get(), 4);

    const FSAPtr either(FSA_Create_From_Two_FSA(ab.get(), c.get(), FSA_OP_OR));
    // State 0 is a new start, "ab" moves to states 1 to 3 and "c" to 4 and 5, with an epsilon edge
    // from 0 to each old start.
    EXPECT_EQ(either->stateCount, 3 + 2 + 1);
    EXPECT_TRUE(HasEdge(either.get(), 0, FSA_EPSILON, 1));
    EXPECT_TRUE(HasEdge(either.get(), 0, FSA_EPSILON, 4));
    EXPECT_TRUE(HasEdge(either.get(), 4, 'c', 5));
    EXPECT_EQ(NfaMatch(either.get(), "ab"), 0);
    EXPECT_EQ(NfaMatch(either.get(), "c"), 4);

    const FSAPtr both(FSA_Create_From_Two_FSA(ab.get(), c.get(), FSA_OP_CONCAT));
    // No state is added: "ab" keeps 0 to 2 and "c" moves up by 3. The end of "ab" is an end no
    // longer, so the value of the second operand is the one that remains.
    EXPECT_EQ(both->stateCount, 3 + 2);
    EXPECT_TRUE(HasEdge(both.get(), 2, FSA_EPSILON, 3));
    ASSERT_EQ(both->endStates->count, 1);
    EXPECT_EQ(End(both.get(), 0)->state, 4);
    EXPECT_EQ(End(both.get(), 0)->value, 4);

    // Star both leads the end back to the start and makes the start an end state. Plus does only
    // the first, and optional only the second, so its edge count stays 2.
    const FSAPtr star(FSA_Create_From_One_FSA(ab.get(), FSA_OP_STAR));
    EXPECT_EQ(star->stateCount, 3);
    EXPECT_TRUE(HasEdge(star.get(), 2, FSA_EPSILON, 0));
    EXPECT_EQ(Find_End_State(star.get(), 0), 0);
    const FSAPtr plus(FSA_Create_From_One_FSA(ab.get(), FSA_OP_PLUS));
    EXPECT_TRUE(HasEdge(plus.get(), 2, FSA_EPSILON, 0));
    EXPECT_EQ(Find_End_State(plus.get(), 0), -1);
    const FSAPtr optional(FSA_Create_From_One_FSA(ab.get(), FSA_OP_OPTIONAL));
    EXPECT_EQ(optional->edges->count, 2);
    EXPECT_EQ(Find_End_State(optional.get(), 0), 0);

    // An operator with the wrong number of operands gives null.
    EXPECT_EQ(FSA_Create_From_Two_FSA(ab.get(), c.get(), FSA_OP_STAR), nullptr);
    EXPECT_EQ(FSA_Create_From_One_FSA(ab.get(), FSA_OP_OR), nullptr);

    // The arguments are unchanged.
    EXPECT_EQ(ab->stateCount, 3);
    EXPECT_EQ(ab->edges->count, 2);
    EXPECT_EQ(ab->endStates->count, 1);
    const FSAPtr copy(FSA_Create_Copy(either.get()));
    EXPECT_EQ(copy->stateCount, either->stateCount);
    EXPECT_EQ(copy->edges->count, either->edges->count);
    EXPECT_EQ(copy->endStates->count, either->endStates->count);
    ExpectSortedEdges(copy.get());
}
