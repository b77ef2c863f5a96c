// The Qt event that carries a command to the thread of the object it is posted to; the event owns
// its command.
#pragma once

#include <QEvent>

class I_KVCommand;

class C_KVCommandEvent : public QEvent
{
public:
    // The type every command event is posted with.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1000);

    explicit C_KVCommandEvent(QEvent::Type type);
    ~C_KVCommandEvent() override;
    C_KVCommandEvent(const C_KVCommandEvent&) = delete;
    C_KVCommandEvent& operator=(const C_KVCommandEvent&) = delete;

    // Takes the command over, deleting the one held before.
    void SetCommand(I_KVCommand* command);
    // Still owned by the event.
    I_KVCommand* GetCommand() const { return m_command; }

private:
    I_KVCommand* m_command = nullptr;
};
