// The walker that the scanner's kill test starts and kills: a backup run's scanner over the tree given,
// resuming where the last walker stopped, writing the name of every record it hands on to the results
// file as it goes.
#include "tests/selection/KVScanTestKit.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataQueue.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QString tree = QFile::decodeName(argv[1]);
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0600);
    kvscan::C_ScanStage stage;
    if (out < 0 || !stage.Start())
        return 3;
    // Two steps, one folder each, as a backup run walks its categories.
    auto first = kvscan::Selection(0, { { KVSELECTION_INCLUDE, tree + "a/" } });
    auto second = kvscan::Selection(1, { { KVSELECTION_INCLUDE, tree + "b/" } });
    C_KVMultiSelection step0;
    C_KVMultiSelection step1;
    step0.AddSelection(first.get());
    step1.AddSelection(second.get());
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step0);
    strategy.AddStep(&step1);

    // As the backup run does, every result goes into one queue.
    C_KVDataQueue queue(32 << 20, 0);
    C_KVDataInfoScan scanner;
    scanner.SetUniqueContainer(&queue);
    scanner.SetResultHook([out](const I_KVDataInfo* record, int) {
        // One write per record: what the kernel took survives the kill.
        const QByteArray line = QFile::encodeName(kvscan::NameOf(record)) + '\n';
        if (::write(out, line.constData(), static_cast<size_t>(line.size())) != line.size())
            ::_exit(4);
    });
    if (!scanner.Init(&strategy, false, true, false))
        return 5;
    for (int walk = 0; walk < 8 && !scanner.AllIsProceed(); ++walk)
        scanner.Scan(false);
    ::close(out);
    return scanner.AllIsProceed() ? 0 : 6;
}
