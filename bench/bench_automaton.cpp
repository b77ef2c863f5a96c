// Matching 1,000,000 paths against the full system-exclusion automaton, beside the same three rules
// as one JIT-compiled PCRE2 expression (QRegularExpression) and the plain string tests.
#include "foundation/DFA.h"
#include "foundation/FSADeterminize.h"
#include "foundation/FSALex.h"
#include "foundation/KVSystemExclusion.h"
#include "tests/foundation/KVFakeFolders.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const int kPaths = 1000000;
// Keeps its final slash because MakePath and SetUserPath append to it; the rules chop the slash
// off so that they match the folder itself too. The accented letter brings non-ASCII bytes into
// the matching.
const QString kOwnFolder = QString::fromUtf8("/Users/élodie/Library/Application Support/.KVBackup/");

// The input shared by the benchmarks: the paths as strings, the same paths prepared as bytes for
// the bare matcher, and the automaton it runs.
struct s_Corpus {
    std::vector<QString> paths;
    // The upper-cased UTF-8 forms back to back, path i at [offsets[i], offsets[i + 1]).
    QByteArray upperUtf8;
    // Holds one entry more than there are paths, so that the last path has an end as well: "/A"
    // and "/BC" give 0, 2, 5.
    std::vector<int> offsets;
    DFA* automaton = nullptr;
};

QString Pick(std::mt19937& random, const QStringList& list)
{
    // The list must not be empty, as its size is the divisor.
    return list[static_cast<int>(random() % static_cast<unsigned>(list.size()))];
}

// A mix like the items of real listings: mostly user documents, some system folders, hidden
// items and the client's own folder, a few names outside ASCII.
QString MakePath(std::mt19937& random)
{
    static const QStringList users = { "élodie", "marc", "admin" };
    static const QStringList areas = { "Documents", "Pictures", "Music", "Desktop", "Movies", "Library/Mail/V2" };
    static const QStringList words
        = { "Projets", "2023", "photos", "Factures", "backup", "src", "notes", QString::fromUtf8("Été"),
              QString::fromUtf8("Müller"), "Archive", "tmp", "Vacances", ".git", "node_modules", "Rapport final" };
    static const QStringList files = { "report.pdf", "IMG_2041.JPG", "song.mp3", ".DS_Store", "index.html",
        QString::fromUtf8("résumé.docx"), "main.cpp", ".profile", "data.sqlite" };
    static const QStringList system = { "/usr/lib/libz.dylib", "/System/Library/Frameworks/AppKit.framework/AppKit",
        "/private/var/log/system.log", "/bin/ls", "/etc/hosts", "/var/db/x", "/usr/share/man/man1/ls.1" };
    // Of 100 draws, 0 to 9 give a system path, 10 to 17 one in the client's folder, and the other
    // 82 a user path with zero to four extra folders.
    const unsigned kind = random() % 100;
    if (kind < 10)
        return Pick(random, system);
    if (kind < 18)
        return kOwnFolder + Pick(random, words) + "/" + Pick(random, files);
    QString path = "/Users/" + Pick(random, users) + "/" + Pick(random, areas);
    for (unsigned depth = random() % 5; depth > 0; --depth)
        path += "/" + Pick(random, words);
    return path + "/" + Pick(random, files);
}

const s_Corpus& Corpus()
{
    // Built once, by the first benchmark that asks, and kept until the program ends. The
    // benchmarks call this before their timed loop, so the building is not measured.
    static s_Corpus corpus = [] {
        s_Corpus made;
        // The fixed seed gives the same corpus on each run of one build, so timings can be
        // compared.
        std::mt19937 random(42);
        made.paths.reserve(kPaths);
        made.offsets.reserve(kPaths + 1);
        for (int i = 0; i < kPaths; ++i) {
            made.paths.push_back(MakePath(random));
            made.offsets.push_back(made.upperUtf8.size());
            // Upper-casing happens on the string, before encoding, so that "é" becomes "É"; the
            // matcher compares bytes and the rules are upper-cased in the same way.
            made.upperUtf8 += made.paths.back().toUpper().toUtf8();
        }
        made.offsets.push_back(made.upperUtf8.size());
        // Static so that it outlives this lambda and still exists when the benchmarks run.
        static C_KVFakeFolders folders { QString(), QString() };
        folders.SetUserPath(kOwnFolder + "KVBackup/");
        CreateSystemExclusionAutomat(false);

        // The same automaton, kept here so that the byte-level benchmark calls the matcher only.
        PArray* aliases = PArray_Create();
        QString own = kOwnFolder.toUpper();
        own.chop(1);
        const QByteArray ownBytes = own.toUtf8();
        // Both lengths are in bytes: 9 for the name, and for the value the UTF-8 size, which is
        // more than its number of characters because "É" takes two bytes.
        Add_Alias(aliases, 9, "USER_PATH", ownBytes.size(), ownBytes.constData());
        const QByteArray rules[] = { "USER_PATH | USER_PATH /[^]*",
            QString("/System|/System/[^]*|/Network|/Network/[^]*|/bin|/bin/[^]*|/etc|/etc/[^]*|/private|"
                    "/private/[^]*|/sbin|/sbin/[^]*|/usr|/usr/[^]*|/var|/var/[^]*")
                .toUpper()
                .toUtf8(),
            "[^]*/.[^/]*" };
        FSA* all = nullptr;
        for (int r = 0; r < 3; ++r) {
            FSA* rule = FSA_Create_From_Lex(rules[r].constData(), rules[r].size(), aliases);
            // Rule r returns r + 1, the number of the matching group in SameRules. Reordering the
            // rules means reordering those groups, or the agree counter drops.
            FSA_Set_Return_Value(rule, r + 1);
            if (all) {
                // The union is a new automaton, so both operands are destroyed before it takes
                // their place.
                FSA* both = FSA_Create_From_Two_FSA(all, rule, FSA_OP_OR);
                FSA_Destroy(all);
                FSA_Destroy(rule);
                all = both;
            } else {
                all = rule;
            }
        }
        Destroy_Alias(aliases);
        // The order matters: minimisation and a table with one next state per byte class both need
        // a deterministic automaton.
        FSA_Determinize(all, true, nullptr, false);
        FSA_Minimalize(all);
        int* table = nullptr;
        int states = 0;
        FSA_Create_Matrix(all, &table, &states);
        FSA_Destroy(all);
        made.automaton = DFA_Create(states, table);
        std::printf("corpus: %d paths of %.1f bytes on average; automaton of %d states, %d byte classes\n", kPaths,
            static_cast<double>(made.upperUtf8.size()) / kPaths, states, made.automaton->classCount);
        return made;
    }();
    return corpus;
}

QRegularExpression SameRules()
{
    QString own = kOwnFolder;
    own.chop(1);
    // The anchors demand a match of the whole path, as the automaton does. The folder is escaped
    // because its dot would otherwise match any character, case is ignored instead of
    // upper-casing, and the dot option makes "." cover newlines as "[^]" does.
    const QRegularExpression expression("^(?:(" + QRegularExpression::escape(own)
            + "(?:/.*)?)|(/(?:System|Network|bin|etc|private|sbin|usr|var)(?:/.*)?)|(.*/\\.[^/]*))$",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

int RegexCode(const QRegularExpression& expression, const QString& path)
{
    const QRegularExpressionMatch match = expression.match(path);
    if (!match.hasMatch())
        return -1;
    // A group that took no part starts at -1, so the first one that did gives the rule: "/bin/ls"
    // is 2 and "/Users/marc/Music/.DS_Store" is 3. Alternatives are tried from the left, so a
    // hidden file in the client's own folder is 1, not 3.
    for (int group = 1; group <= 3; ++group) {
        if (match.capturedStart(group) >= 0)
            return group;
    }
    return -1;
}

void BM_DfaRecognize(benchmark::State& state)
{
    // Measures the matcher alone, since upper-casing and encoding were done with the corpus.
    const s_Corpus& corpus = Corpus();
    long long excluded = 0;
    for (auto _ : state) {
        const char* bytes = corpus.upperUtf8.constData();
        for (int i = 0; i < kPaths; ++i)
            excluded
                += DFA_Recognize(corpus.automaton, bytes + corpus.offsets[i], corpus.offsets[i + 1] - corpus.offsets[i])
                > 0;
    }
    // Uses the sum, so that the compiler cannot drop the loop as having no effect.
    benchmark::DoNotOptimize(excluded);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_IsSystemExclusion(benchmark::State& state)
{
    // Starts from the strings, so any preparation the function does itself is part of the time.
    const s_Corpus& corpus = Corpus();
    long long excluded = 0;
    for (auto _ : state) {
        for (const QString& path : corpus.paths)
            excluded += IsSystemExclusion(path, false, false);
    }
    benchmark::DoNotOptimize(excluded);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_IsSystemExclusionOld(benchmark::State& state)
{
    // Same paths and flags as BM_IsSystemExclusion, so the two times compare directly.
    const s_Corpus& corpus = Corpus();
    long long excluded = 0;
    for (auto _ : state) {
        for (const QString& path : corpus.paths)
            excluded += IsSystemExclusion_Old(path, false, false);
    }
    benchmark::DoNotOptimize(excluded);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_QRegularExpression(benchmark::State& state)
{
    const s_Corpus& corpus = Corpus();
    QRegularExpression expression = SameRules();
    // Compiles the expression now rather than during the measured matching.
    expression.optimize();
    // Checked outside the timed loop: agree reaches 1,000,000 only if both matchers give the same
    // code for each path, with -1 as the expression's code for no match.
    long long agree = 0;
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
        agree += RegexCode(expression, corpus.paths[i])
            == DFA_Recognize(corpus.automaton, corpus.upperUtf8.constData() + corpus.offsets[i],
                corpus.offsets[i + 1] - corpus.offsets[i]);
    }
    state.counters["agree"] = static_cast<double>(agree);
    long long excluded = 0;
    for (auto _ : state) {
        for (const QString& path : corpus.paths)
            excluded += RegexCode(expression, path) > 0;
    }
    benchmark::DoNotOptimize(excluded);
    state.SetItemsProcessed(state.iterations() * kPaths);
}

} // namespace

// One iteration covers 1,000,000 paths, so a reported millisecond equals one nanosecond per path.
BENCHMARK(BM_DfaRecognize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsSystemExclusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsSystemExclusionOld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRegularExpression)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
