// The pause, resume and cancel of a backup run as its three workers take them from the switch: the
// scan-to-priority move, the compare and the upload worker; only the first two also end with the
// upload worker's end notice.
#include "engine/actions/C_KVActionBackupParallel.h"
#include "engine/actions/C_KVActionCompareParallel.h"
#include "engine/actions/C_KVScanToPriority.h"

#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A worker that is never started, with its pause flag in sight.
template <class T> class C_Watched : public T
{
public:
    bool Paused() const { return this->m_pause.load(); }
};

struct s_Worker {
    const char* name;
    std::function<std::unique_ptr<C_KVAction>()> make;
    bool endsWithUpload;
};

bool Paused(C_KVAction& action)
{
    if (auto* scan = dynamic_cast<C_Watched<C_KVScanToPriority>*>(&action))
        return scan->Paused();
    if (auto* compare = dynamic_cast<C_Watched<C_KVActionCompareParallel>*>(&action))
        return compare->Paused();
    return dynamic_cast<C_Watched<C_KVActionBackupParallel>&>(action).Paused();
}

void Deliver(C_KVAction& action, uint32_t id)
{
    C_KVCommand command(id);
    EXPECT_TRUE(action.ReceiveCommand(&command)) << id;
}

const std::vector<s_Worker>& Workers()
{
    static const std::vector<s_Worker> workers = {
        { "scan to priority", [] { return std::make_unique<C_Watched<C_KVScanToPriority>>(); }, true },
        { "compare", [] { return std::make_unique<C_Watched<C_KVActionCompareParallel>>(); }, true },
        { "upload", [] { return std::make_unique<C_Watched<C_KVActionBackupParallel>>(); }, false },
    };
    return workers;
}

} // namespace

TEST(RunControl, EachWorkerPausesResumesAndCancels)
{
    struct s_Case {
        std::vector<uint32_t> commands;
        bool paused;
        bool cancelled;
    };
    const std::vector<s_Case> cases = {
        { { CMD_TOOL_PAUSE_BACKUP }, true, false },
        { { CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_RESUME_BACKUP }, false, false },
        { { CMD_TOOL_RESUME_BACKUP }, false, false },
        // A cancel wakes a paused worker so that it sees the cancel.
        { { CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_CANCEL_BACKUP }, false, true },
        { { CMD_TOOL_CANCEL_BACKUP }, false, true },
        // Commands the worker does not steer by change nothing.
        { { CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_GUI_NOTIFY }, true, false },
    };
    for (const s_Worker& worker : Workers())
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << worker.name << ", case " << i);
            const std::unique_ptr<C_KVAction> action = worker.make();
            for (uint32_t id : cases[i].commands)
                Deliver(*action, id);
            EXPECT_EQ(Paused(*action), cases[i].paused);
            EXPECT_EQ(action->IsCancel(), cases[i].cancelled);
        }
}

TEST(RunControl, TheUploadEndCancelsTheScanAndTheCompareOnly)
{
    for (const s_Worker& worker : Workers()) {
        SCOPED_TRACE(worker.name);
        const std::unique_ptr<C_KVAction> action = worker.make();
        Deliver(*action, CMD_TOOL_PAUSE_BACKUP);
        Deliver(*action, CMD_TOOL_BACKUP_PARALLEL_ENDED);
        EXPECT_EQ(action->IsCancel(), worker.endsWithUpload);
        EXPECT_EQ(Paused(*action), !worker.endsWithUpload);
    }
}

TEST(RunControl, ANullCommandIsTakenAndChangesNothing)
{
    for (const s_Worker& worker : Workers()) {
        SCOPED_TRACE(worker.name);
        const std::unique_ptr<C_KVAction> action = worker.make();
        EXPECT_TRUE(action->ReceiveCommand(nullptr));
        EXPECT_FALSE(action->IsCancel());
        EXPECT_FALSE(Paused(*action));
    }
}
