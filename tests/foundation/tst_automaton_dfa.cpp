/*
 * Checks the pattern automata along their whole path: a pattern is compiled to an automaton with
 * epsilon edges, made deterministic, minimised and written out as an int table that DFA_Recognize
 * walks. The first tests use small automata whose states, edges and table cells can be counted by
 * hand. The last one draws random patterns as trees, prints each tree as pattern text for the
 * compiler, and compares the NFA match, the table match and a matcher that works on the tree
 * itself. A match yields the value of the end state reached, and -1 means that the input was not
 * accepted.
 */
#include "tests/foundation/AutomatonTestUtils.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A pattern that does not compile comes back as null, so a caller can assert on it and print the
// pattern text.
FSAPtr WithValue(const std::string& pattern, int value)
{
    FSAPtr fsa = Compile(pattern);
    if (fsa)
        FSA_Set_Return_Value(fsa.get(), value);
    return fsa;
}

// Callers pass temporaries that are released as soon as the statement ends, so the combined
// automaton must not refer to its operands afterwards.
FSAPtr Either(const FSAPtr& first, const FSAPtr& second)
{
    return FSAPtr(FSA_Create_From_Two_FSA(first.get(), second.get(), FSA_OP_OR));
}

// Works on a copy, so the caller can still match against the NFA it passed in. Determinising comes
// first because the minimisation here is run on a deterministic automaton; the true argument asks
// for end states to be marked.
FSAPtr Minimal(const FSA* nfa)
{
    FSAPtr copy(FSA_Create_Copy(nfa));
    FSA_Determinize(copy.get(), true, nullptr, false);
    FSA_Minimalize(copy.get());
    return copy;
}

// Copies the items into a vector, which gtest can compare by content and print.
std::vector<int> Items(const IArray* array)
{
    return std::vector<int>(array->items, array->items + array->count);
}

} // namespace

TEST(AutomatonDfa, SmallestValueWinsAmongCombinedPatterns)
{
    // "ab" fits both patterns and must yield 1, the smaller value; "xb" fits just the second and
    // yields 2.
    const FSAPtr combined = Either(WithValue("a[^]*", 1), WithValue("[^]*b", 2));
    const DFAPtr dfa = MinimalDfa(combined.get());
    // The last input is written as two adjacent literals because b is a hex digit: in one literal
    // the escape would run on and take it in.
    const struct {
        const char* input;
        int value;
    } cases[] = { { "ab", 1 }, { "xb", 2 }, { "a", 1 }, { "x", -1 }, { "", -1 }, { "b", 2 },
        { "\xC3\xA9"
          "b",
            2 } };
    for (const auto& c : cases) {
        EXPECT_EQ(DfaMatch(dfa.get(), c.input), c.value) << c.input;
        EXPECT_EQ(NfaMatch(combined.get(), c.input), c.value) << c.input;
    }
}

TEST(AutomatonDfa, LeavingTheAutomatonAndEmptyInput)
{
    const FSAPtr abc = Compile("abc");
    const DFAPtr dfa = MinimalDfa(abc.get());
    // A wrong last byte, a wrong middle byte, one byte too many, one too few, no input at all, and
    // a byte above 0x7F.
    for (const char* input : { "abd", "axc", "abcd", "ab", "", "\xFF" })
        EXPECT_EQ(DfaMatch(dfa.get(), input), -1) << input;
    // 0 is a real match: it is the value of a compiled pattern when none was set, which is why a
    // failure has to be -1 and not 0.
    EXPECT_EQ(DfaMatch(dfa.get(), "abc"), 0);

    const FSAPtr star = WithValue("a*", 5);
    const DFAPtr starDfa = MinimalDfa(star.get());
    // The start state is itself an end state here, so its value must be found without reading a
    // byte.
    EXPECT_EQ(DfaMatch(starDfa.get(), ""), 5);
    EXPECT_EQ(NfaMatch(star.get(), ""), 5);

    // Byte 0 is no input symbol: it must not be read as the end-value column or an epsilon edge.
    const FSAPtr any = WithValue("[^]*", 2);
    const DFAPtr anyDfa = MinimalDfa(any.get());
    // The length is given because the string would otherwise end at the zero byte and hold just
    // "a".
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(DfaMatch(anyDfa.get(), withNul), -1);
    EXPECT_EQ(NfaMatch(any.get(), withNul), -1);
    EXPECT_EQ(DfaMatch(anyDfa.get(), "ab"), 2);

    // A table entry naming a state outside the table leaves the automaton too.
    int* table = static_cast<int*>(std::malloc(sizeof(int) * 2 * 256));
    // -1 marks both a missing transition and a state without an end value.
    for (int i = 0; i < 2 * 256; ++i)
        table[i] = -1;
    // Each state has a row of 256 cells: column 0 holds its end value, the others the next state
    // for that byte. State 0 goes to 1 on 'a'; state 1 has the value 4 and goes on 'b' to 7,
    // though the table has just the states 0 and 1. So "a" gives 4, "ab" gives -1, and "" gives -1
    // because cell 0 is still -1.
    table['a'] = 1;
    table[256 + 'b'] = 7;
    table[256] = 4;
    DFA* handMade = DFA_Create(2, table);
    EXPECT_EQ(DFA_Recognize(handMade, "a", 1), 4);
    EXPECT_EQ(DFA_Recognize(handMade, "ab", 2), -1);
    EXPECT_EQ(DFA_Recognize(handMade, "", 0), -1);
    // The table was handed to DFA_Create, so the test does not free it separately.
    DFA_Destroy(handMade);

    EXPECT_EQ(DFA_Recognize(nullptr, "a", 1), -1);
    // With no states there is not even a start state, so the empty input is refused as well.
    DFA* none = DFA_Create(0, nullptr);
    EXPECT_EQ(DFA_Recognize(none, "", 0), -1);
    DFA_Destroy(none);
    DFA_Destroy(nullptr);
}

TEST(AutomatonDfa, MinimisationMergesOnlyEquivalentStates)
{
    // Missing transitions are not counted as a trap state. In "ab|cb" the states after a and after
    // c both wait for b and merge, leaving start, middle and end. In "(ab)*" the state after b
    // equals the start. "[^]*" needs four: one between characters, and one each for 1, 2 or 3
    // UTF-8 continuation bytes still to come.
    const struct {
        const char* pattern;
        int states;
    } cases[] = {
        { "ab|cb", 3 },
        { "(a|b)*abb", 4 },
        { "a|b", 2 },
        { "(ab)*", 2 },
        { "[^]*", 4 },
        { "abc|abd|abe", 4 },
    };
    for (const auto& c : cases) {
        const FSAPtr nfa = Compile(c.pattern);
        const FSAPtr minimal = Minimal(nfa.get());
        EXPECT_EQ(minimal->stateCount, c.states) << c.pattern;
    }

    // Different values keep end states apart; the start stays state 0.
    const FSAPtr split = Either(WithValue("a", 1), WithValue("b", 2));
    const FSAPtr minimal = Minimal(split.get());
    // The start and two end states. With equal values the two would merge, as "a|b" shows above
    // with 2 states.
    EXPECT_EQ(minimal->stateCount, 3);
    ASSERT_EQ(minimal->endStates->count, 2);
    const DFAPtr dfa = MinimalDfa(split.get());
    EXPECT_EQ(DfaMatch(dfa.get(), "a"), 1);
    EXPECT_EQ(DfaMatch(dfa.get(), "b"), 2);

    const FSAPtr startIsEnd = Either(WithValue("(ab)*", 3), WithValue("x", 4));
    const FSAPtr small = Minimal(startIsEnd.get());
    // Find_End_State gives an index into endStates, negative when the state is not an end state,
    // so it is asserted before the next line indexes with it.
    ASSERT_GE(Find_End_State(small.get(), 0), 0);
    EXPECT_EQ(static_cast<const FSA_EndState*>(small->endStates->items[Find_End_State(small.get(), 0)])->value, 3);
}

TEST(AutomatonDfa, DeterminisationBuildsOneStatePerSet)
{
    const FSAPtr nfa = Compile("ab|ac");
    FSAPtr dfa(FSA_Create_Copy(nfa.get()));
    PArray* sets = nullptr;
    FSA_Determinize(dfa.get(), true, &sets, false);
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->count, dfa->stateCount);
    // The sets are the start, the one after a, the one after b and the one after c. The last two
    // behave alike, but merging them is left to the minimisation.
    EXPECT_EQ(dfa->stateCount, 4);
    // The first set is the sorted epsilon closure of the start: the new start and both branches.
    EXPECT_EQ(Items(static_cast<const IArray*>(sets->items[0])), (std::vector<int> { 0, 1, 4 }));
    // Sorted sets have one form for the same members, so comparing item by item is enough to
    // recognise a set.
    for (int i = 0; i < sets->count; ++i) {
        const std::vector<int> set = Items(static_cast<const IArray*>(sets->items[i]));
        EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
    }
    // The sets belong to the caller once they are handed out: each inner array is destroyed first,
    // then the array that held them.
    while (sets->count > 0)
        IArray_Destroy(static_cast<IArray*>(PArray_TakeLast(sets)));
    PArray_Destroy(sets);
    for (int i = 0; i < dfa->edges->count; ++i)
        EXPECT_NE(static_cast<const FSA_Edge*>(dfa->edges->items[i])->symbol, FSA_EPSILON);
    EXPECT_EQ(dfa->endStates->count, 2);

    FSAPtr unmarked(FSA_Create_Copy(nfa.get()));
    // With false as the second argument the same four states are built, but none is marked as an
    // end state.
    FSA_Determinize(unmarked.get(), false, nullptr, false);
    EXPECT_EQ(unmarked->stateCount, 4);
    EXPECT_EQ(unmarked->endStates->count, 0);
}

TEST(AutomatonDfa, TransitionsClosuresAndEndValues)
{
    // 0 -a-> 1, 0 -a-> 2, 2 -a-> 1, 1 -eps-> 3, 3 -eps-> 1, 3 -eps-> 4.
    FSAPtr fsa(FSA_Create());
    fsa->stateCount = 5;
    // The edge to 2 is added before the edge to 1, so a sorted result below cannot come from the
    // order of insertion.
    Add_Edge(fsa.get(), 0, 'a', 2);
    Add_Edge(fsa.get(), 0, 'a', 1);
    Add_Edge(fsa.get(), 2, 'a', 1);
    Add_Edge(fsa.get(), 1, FSA_EPSILON, 3);
    Add_Edge(fsa.get(), 3, FSA_EPSILON, 1);
    Add_Edge(fsa.get(), 3, FSA_EPSILON, 4);
    Add_End_State(fsa.get(), 4, 8);
    Add_End_State(fsa.get(), 2, 6);

    // The table is indexed by symbol and gives the position of the first edge with that symbol or
    // a higher one, the edges being ordered by symbol. The edges of symbol s thus run from
    // table[s] up to, not including, table[s + 1]: the three epsilon edges take 0 to 2, the three
    // 'a' edges 3 to 5. A symbol without edges has equal bounds, and entry 256 closes the range of
    // byte 255.
    Built_Optimisation_Table(fsa.get());
    const int* table = fsa->optimisation;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 3);
    EXPECT_EQ(table['a'], 3);
    EXPECT_EQ(table['a' + 1], 6);
    EXPECT_EQ(table[255], 6);
    EXPECT_EQ(table[256], 6);

    IArray* set = IArray_Create();
    // The set is given unsorted on purpose of the check: state 1 is reached from both 0 and 2, yet
    // the targets must come out sorted and hold it once.
    IArray_Append(set, 2);
    IArray_Append(set, 0);
    IArray* targets = FSA_Transition(fsa.get(), set, 'a');
    EXPECT_EQ(Items(targets), (std::vector<int> { 1, 2 }));
    IArray* none = FSA_Transition(fsa.get(), set, 'b');
    EXPECT_EQ(none->count, 0);

    // From 1 the epsilon edges lead to 3, and from 3 back to 1 and on to 4. The loop between 1 and
    // 3 must not keep the closure from ending.
    IArray* closure = FSA_Epsilon_Transitive_Closure(fsa.get(), targets);
    EXPECT_EQ(Items(closure), (std::vector<int> { 1, 2, 3, 4 }));
    int value = 0;
    // The closure holds the end states 2 with value 6 and 4 with value 8; the smaller value wins
    // although 8 was added first.
    EXPECT_EQ(IsEndingList(fsa.get(), closure, &value), 1);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(IsEndingList(fsa.get(), set, &value), 1);
    EXPECT_EQ(value, 6);
    // State 3 has an epsilon edge to the end state 4, but IsEndingList looks at the listed states
    // alone. A caller has to pass a closed set. The value is reset to -1 and does not keep the 6
    // from before.
    IArray* plain = IArray_Create();
    IArray_Append(plain, 0);
    IArray_Append(plain, 3);
    EXPECT_EQ(IsEndingList(fsa.get(), plain, &value), 0);
    EXPECT_EQ(value, -1);
    for (IArray* array : { set, targets, none, closure, plain })
        IArray_Destroy(array);

    // A change of the edges drops the table, and it is built again when next needed.
    Add_Edge(fsa.get(), 4, 'b', 0);
    EXPECT_EQ(fsa->optimisation, nullptr);
    // The second 'a' leads to 1 and by epsilon to 3 and 4, which gives 8 for "aa". The new edge
    // then takes 'b' from 4 to 0, which is no end state, so "aab" gives -1.
    EXPECT_EQ(NfaMatch(fsa.get(), "aab"), -1);
    EXPECT_EQ(NfaMatch(fsa.get(), "aa"), 8);
}

TEST(AutomatonDfa, MatrixHoldsTransitionsAndEndValues)
{
    const FSAPtr nfa = WithValue("ab", 9);
    const FSAPtr dfa = Minimal(nfa.get());
    int* table = nullptr;
    int states = 0;
    FSA_Create_Matrix(dfa.get(), &table, &states);
    ASSERT_EQ(states, 3);
    // The numbers of the later states are not fixed, so the test follows the cells from state 0.
    // Each number is asserted to be positive before it is used as a row index.
    const int afterA = table[0 * 256 + 'a'];
    ASSERT_GT(afterA, 0);
    const int afterB = table[afterA * 256 + 'b'];
    ASSERT_GT(afterB, 0);
    EXPECT_EQ(table[afterB * 256], 9);
    EXPECT_EQ(table[0], -1);
    EXPECT_EQ(table[0 * 256 + 'b'], -1);
    int used = 0;
    for (int i = 0; i < states * 256; ++i)
        used += table[i] != -1;
    // Two transitions and one end value; every other cell has to be -1.
    EXPECT_EQ(used, 3);
    DFA* owner = DFA_Create(states, table);
    EXPECT_EQ(DFA_Recognize(owner, "ab", 2), 9);
    DFA_Destroy(owner);
}

TEST(AutomatonDfa, DeterminisationPausesAfterEachStateWhenAsked)
{
    const FSAPtr nfa = Compile("abcd");
    FSAPtr paced(FSA_Create_Copy(nfa.get()));
    QElapsedTimer timer;
    timer.start();
    FSA_Determinize(paced.get(), true, nullptr, true);
    // Five states, each followed by at least the pause of a state that took no clock tick.
    EXPECT_GE(timer.elapsed(), 5 * 20 - 5);
    // One state for each count of characters read, from 0 to 4.
    EXPECT_EQ(paced->stateCount, 5);
}

// Told to stop, a paced build gives up at its next state and leaves the automaton as it was;
// a build that was never told so ends whole.
TEST(AutomatonDfa, AStoppedDeterminisationGivesUpAndLeavesTheAutomatonAsItWas)
{
    const FSAPtr nfa = Compile("abcd");
    const int states = nfa->stateCount;
    const int edges = nfa->edges->count;
    for (const bool stopped : { true, false }) {
        FSAPtr build(FSA_Create_Copy(nfa.get()));
        const std::atomic<bool> stop { stopped };
        // The flag is already set before the call, so the stopped build finds it at its first
        // check. The result is false for a build that gave up and true for a finished one.
        EXPECT_EQ(FSA_Determinize(build.get(), true, nullptr, true, &stop), !stopped);
        EXPECT_EQ(build->stateCount, stopped ? states : 5);
        if (stopped) {
            EXPECT_EQ(build->edges->count, edges);
        }
    }
}

namespace {

// Random patterns of the grammar with an independent matcher on the pattern tree, used as the
// reference for both automaton routes.
struct s_Pattern {
    // The order matters: Make() gives a left child to each kind from CONCAT on, so kinds without
    // children must stay in front of it. CONCAT and OR also have a right child. The members are
    // the bytes a SET accepts or an EXCLUDED refuses.
    enum e_Kind { TEXT, SET, EXCLUDED, CONCAT, OR, STAR, PLUS, OPTIONAL } kind;
    std::string bytes;
    std::set<unsigned char> members;
    std::unique_ptr<s_Pattern> left;
    std::unique_ptr<s_Pattern> right;
};

// Whole characters, among them operators that must be escaped in a pattern and UTF-8 characters of
// two, three and four bytes.
const std::vector<std::string> kChars
    = { "a", "b", "c", "/", ".", "x", "*", " ", "(", "|", "\\", "-", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E" };
// Pieces that are no complete character: a lone continuation byte, bytes that cannot lead one, and
// leads cut short. Two neighbours can still join into a valid character, such as C3 followed by
// 80.
const std::vector<std::string> kNoise = { "\x80", "\xFF", "\xC3", "\xE2\x82", "\xF8" };

// Draws patterns and inputs from one generator, so an added or removed draw changes all that
// follows it.
class C_PatternMaker
{
public:
    explicit C_PatternMaker(unsigned seed)
        : m_random(seed)
    {
    }

    // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined.
    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    std::unique_ptr<s_Pattern> Make(int depth)
    {
        auto node = std::make_unique<s_Pattern>();
        // At depth 0 just the three kinds without children are left, which ends the recursion.
        // Above it 3 draws in 10 still give such a leaf.
        const int choice = depth <= 0 ? Below(3) : Below(10);
        switch (choice) {
        case 0:
            node->kind = s_Pattern::TEXT;
            for (int n = 1 + Below(3); n > 0; --n)
                node->bytes += kChars[Below(static_cast<int>(kChars.size()))];
            break;
        case 1:
            node->kind = s_Pattern::SET;
            MakeSet(node.get(), false);
            break;
        case 2:
            node->kind = s_Pattern::EXCLUDED;
            MakeSet(node.get(), true);
            break;
        case 3:
        case 4:
            node->kind = s_Pattern::CONCAT;
            break;
        case 5:
        case 6:
            node->kind = s_Pattern::OR;
            break;
        case 7:
            node->kind = s_Pattern::STAR;
            break;
        case 8:
            node->kind = s_Pattern::PLUS;
            break;
        default:
            node->kind = s_Pattern::OPTIONAL;
            break;
        }
        if (node->kind >= s_Pattern::CONCAT)
            node->left = Make(depth - 1);
        if (node->kind == s_Pattern::CONCAT || node->kind == s_Pattern::OR)
            node->right = Make(depth - 1);
        return node;
    }

    // A member of the pattern's language (some of the time slightly damaged).
    std::string Sample(const s_Pattern& node)
    {
        switch (node.kind) {
        case s_Pattern::TEXT:
            return node.bytes;
        case s_Pattern::SET: {
            // A SET has at least one member, because MakeSet() draws one or more for it; otherwise
            // Below() would get 0.
            auto it = node.members.begin();
            std::advance(it, Below(static_cast<int>(node.members.size())));
            return std::string(1, static_cast<char>(*it));
        }
        case s_Pattern::EXCLUDED:
            // Characters of several bytes are taken without a look at the members, since an
            // excluded set refuses single bytes only. That also makes the fallback after 20 tries
            // a valid choice for any set.
            for (int tries = 0; tries < 20; ++tries) {
                const std::string c = kChars[Below(static_cast<int>(kChars.size()))];
                if (c.size() > 1 || !node.members.count(static_cast<unsigned char>(c[0])))
                    return c;
            }
            return "\xC3\xA9";
        case s_Pattern::CONCAT:
            return Sample(*node.left) + Sample(*node.right);
        case s_Pattern::OR:
            return Sample(Below(2) ? *node.left : *node.right);
        case s_Pattern::STAR:
        case s_Pattern::PLUS: {
            std::string result;
            // STAR repeats 0 to 2 times, PLUS 1 to 3 times, with a new sample for each round.
            for (int n = (node.kind == s_Pattern::PLUS ? 1 : 0) + Below(3); n > 0; --n)
                result += Sample(*node.left);
            return result;
        }
        case s_Pattern::OPTIONAL:
            return Below(2) ? Sample(*node.left) : std::string();
        }
        return std::string();
    }

    std::string RandomInput()
    {
        std::string input;
        // Up to six pieces, about one in eight of them noise.
        for (int n = Below(7); n > 0; --n)
            input += Below(8) ? kChars[Below(static_cast<int>(kChars.size()))]
                              : kNoise[Below(static_cast<int>(kNoise.size()))];
        return input;
    }

    std::string Prefix(const std::string& input)
    {
        // The + 1 lets the whole input be drawn too. The cut is made at a byte, so it can fall
        // inside a character.
        return input.substr(0, static_cast<size_t>(Below(static_cast<int>(input.size()) + 1)));
    }

    std::string Damage(std::string input)
    {
        // An empty input has nothing to erase and gets an insertion. The result may still match
        // the pattern, so the reference matcher decides what to expect.
        if (!input.empty() && Below(2))
            input.erase(static_cast<size_t>(Below(static_cast<int>(input.size()))), 1);
        else
            input.insert(static_cast<size_t>(Below(static_cast<int>(input.size()) + 1)),
                kChars[Below(static_cast<int>(kChars.size()))]);
        return input;
    }

private:
    void MakeSet(s_Pattern* node, bool excluded)
    {
        // Members the set text can hold as they are: no "-" (a range) and no leading "^".
        static const std::string kMembers = "abcx./ *(|";
        std::string text;
        // An excluded set may stay empty and is then printed as "[^]", which takes any character.
        // A set must have a member. Repeated characters stay in the text but count once as
        // members.
        for (int n = (excluded ? 0 : 1) + Below(3); n > 0; --n) {
            const char c = kMembers[Below(static_cast<int>(kMembers.size()))];
            text.push_back(c);
            node->members.insert(static_cast<unsigned char>(c));
        }
        if (Below(4) == 0) {
            // With "x" drawn, the text is "xa-c" and the members are x, a, b and c.
            node->bytes = text + "a-c";
            for (unsigned char c = 'a'; c <= 'c'; ++c)
                node->members.insert(c);
        } else if (Below(5) == 0) {
            // Bytes outside ASCII are members of a plain set; in an excluded set they exclude nothing.
            node->bytes = text + "\xC3\xA9";
            if (!excluded) {
                node->members.insert(0xC3);
                node->members.insert(0xA9);
            }
        } else {
            node->bytes = text;
        }
    }

    std::mt19937 m_random;
};

// Puts a backslash before operators and blanks, so a*b is printed as a\*b. The space needs it
// because Print() writes a bare space between the two parts of a CONCAT.
std::string Escaped(const std::string& bytes)
{
    std::string result;
    for (char c : bytes) {
        if (std::string("()[]*+?| \t\\").find(c) != std::string::npos)
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

// Compound nodes get their own parentheses, so the text parses back into the same tree whatever
// the operator precedence. "a" followed by a starred "bc" becomes (a (bc)*), where the star covers
// both letters.
std::string Print(const s_Pattern& node)
{
    switch (node.kind) {
    case s_Pattern::TEXT:
        return Escaped(node.bytes);
    case s_Pattern::SET:
        return "[" + Escaped(node.bytes) + "]";
    case s_Pattern::EXCLUDED:
        return "[^" + Escaped(node.bytes) + "]";
    case s_Pattern::CONCAT:
        return "(" + Print(*node.left) + " " + Print(*node.right) + ")";
    case s_Pattern::OR:
        return "(" + Print(*node.left) + "|" + Print(*node.right) + ")";
    case s_Pattern::STAR:
        return "(" + Print(*node.left) + ")*";
    case s_Pattern::PLUS:
        return "(" + Print(*node.left) + ")+";
    case s_Pattern::OPTIONAL:
        return "(" + Print(*node.left) + ")?";
    }
    return std::string();
}

// Length of the UTF-8 character at pos as the excluded set reads it, 0 when it reads none.
size_t CharacterLength(const std::string& input, size_t pos)
{
    const unsigned char lead = static_cast<unsigned char>(input[pos]);
    size_t length = 0;
    // A zero byte is no character, in line with the rule that byte 0 is no input symbol.
    if (lead >= 0x01 && lead <= 0x7F)
        return 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    else
        return 0;
    if (pos + length > input.size())
        return 0;
    // Just the byte ranges are checked, so an overlong form such as C0 80 counts as a character of
    // length 2.
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[pos + i]);
        if (c < 0x80 || c > 0xBF)
            return 0;
    }
    return length;
}

// Returns all positions where a match starting at pos can end; an empty set means no match. A
// starred "a" on "aa" from 0 gives 0, 1 and 2. pos may equal the input size but not exceed it, or
// compare() throws.
std::set<size_t> Ends(const s_Pattern& node, const std::string& input, size_t pos)
{
    std::set<size_t> ends;
    switch (node.kind) {
    case s_Pattern::TEXT:
        if (input.compare(pos, node.bytes.size(), node.bytes) == 0)
            ends.insert(pos + node.bytes.size());
        break;
    case s_Pattern::SET:
        // A set reads one byte, so a two-byte character among its members stands for either of its
        // bytes and not for the pair.
        if (pos < input.size() && node.members.count(static_cast<unsigned char>(input[pos])))
            ends.insert(pos + 1);
        break;
    case s_Pattern::EXCLUDED:
        if (pos < input.size()) {
            const size_t length = CharacterLength(input, pos);
            if (length > 1 || (length == 1 && !node.members.count(static_cast<unsigned char>(input[pos]))))
                ends.insert(pos + length);
        }
        break;
    case s_Pattern::CONCAT:
        for (size_t middle : Ends(*node.left, input, pos)) {
            const std::set<size_t> more = Ends(*node.right, input, middle);
            ends.insert(more.begin(), more.end());
        }
        break;
    case s_Pattern::OR: {
        ends = Ends(*node.left, input, pos);
        const std::set<size_t> more = Ends(*node.right, input, pos);
        ends.insert(more.begin(), more.end());
        break;
    }
    case s_Pattern::STAR:
    case s_Pattern::PLUS:
    case s_Pattern::OPTIONAL: {
        std::set<size_t> reached;
        if (node.kind != s_Pattern::PLUS)
            reached.insert(pos);
        // Expands each position once, which also ends the loop when the inner pattern matches the
        // empty string, as in (a*)*. For a PLUS of "ab" on "abab" the work goes 0, 2, 4 and
        // reaches 2 and 4. An OPTIONAL adds no new work, so it takes one round at most.
        std::vector<size_t> work = { pos };
        std::set<size_t> expanded;
        while (!work.empty()) {
            const size_t from = work.back();
            work.pop_back();
            if (!expanded.insert(from).second)
                continue;
            for (size_t end : Ends(*node.left, input, from)) {
                reached.insert(end);
                if (node.kind != s_Pattern::OPTIONAL)
                    work.push_back(end);
            }
        }
        ends = reached;
        break;
    }
    }
    return ends;
}

// The match must cover the whole input, so just an end at its last position counts.
bool ReferenceAccepts(const s_Pattern& node, const std::string& input)
{
    return Ends(node, input, 0).count(input.size()) > 0;
}

// Makes failure messages readable. The loop variable is unsigned so that C3 is printed as two
// digits and not sign-extended.
std::string Visible(const std::string& bytes)
{
    std::string result;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            result.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            result += hex;
        }
    }
    return result;
}

} // namespace

TEST(AutomatonDfa, MinimalTableAcceptsExactlyWhatTheNfaAccepts)
{
    C_PatternMaker maker(20240611);
    int accepted = 0;
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        const std::unique_ptr<s_Pattern> first = maker.Make(1 + maker.Below(4));
        const std::unique_ptr<s_Pattern> second = maker.Make(1 + maker.Below(3));
        const std::string firstText = Print(*first);
        const std::string secondText = Print(*second);
        const FSAPtr firstNfa = WithValue(firstText, 1);
        const FSAPtr secondNfa = WithValue(secondText, 2);
        ASSERT_NE(firstNfa, nullptr) << Visible(firstText);
        ASSERT_NE(secondNfa, nullptr) << Visible(secondText);
        const FSAPtr both = Either(firstNfa, secondNfa);

        FSAPtr minimal(FSA_Create_Copy(both.get()));
        FSA_Determinize(minimal.get(), true, nullptr, false);
        const int determinisedStates = minimal->stateCount;
        FSA_Minimalize(minimal.get());
        // Merging can only lower the number of states, and a second run must find nothing left to
        // merge.
        ASSERT_LE(minimal->stateCount, determinisedStates);
        const int minimalStates = minimal->stateCount;
        FSA_Minimalize(minimal.get());
        ASSERT_EQ(minimal->stateCount, minimalStates) << "minimisation is not idempotent";
        int* table = nullptr;
        int states = 0;
        FSA_Create_Matrix(minimal.get(), &table, &states);
        const DFAPtr dfa(DFA_Create(states, table));

        std::vector<std::string> inputs;
        // Five inputs in each of 12 turns and the empty one make 61 per round, or 18300 checks
        // over 300 rounds.
        for (int i = 0; i < 12; ++i) {
            inputs.push_back(maker.Sample(*first));
            inputs.push_back(maker.Sample(*second));
            inputs.push_back(maker.Damage(maker.Sample(maker.Below(2) ? *first : *second)));
            inputs.push_back(maker.Prefix(maker.Sample(*first) + maker.Sample(*first)));
            inputs.push_back(maker.RandomInput());
        }
        inputs.push_back(std::string());
        for (const std::string& input : inputs) {
            const bool inFirst = ReferenceAccepts(*first, input);
            const bool inSecond = ReferenceAccepts(*second, input);
            // The first pattern has the smaller value, so it wins where both accept.
            const int expected = inFirst ? 1 : (inSecond ? 2 : -1);
            const int nfa = NfaMatch(both.get(), input);
            const int table = DfaMatch(dfa.get(), input);
            // The order tells failures apart: if this line fails, the table differs from the NFA
            // it was built from; if the next one fails, both agree with each other but not with
            // the tree.
            ASSERT_EQ(table, nfa) << Visible(firstText) << " | " << Visible(secondText) << " on " << Visible(input);
            ASSERT_EQ(nfa, expected) << Visible(firstText) << " | " << Visible(secondText) << " on " << Visible(input);
            accepted += expected >= 0;
            ++checked;
        }
    }
    // The inputs must exercise both answers.
    EXPECT_GT(accepted, checked / 4);
    // With 18300 checks, more than 4575 and fewer than 13725 must be accepted.
    EXPECT_LT(accepted, checked * 3 / 4);
}
