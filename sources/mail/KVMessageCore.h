// What stays of a message whatever Thunderbird does to the copy it keeps.
#pragma once

#include <QByteArray>

namespace kvmail {

// The message without its separator line ("From "), without the status lines Thunderbird writes
// into its header (X-Mozilla-Status, X-Mozilla-Status2, X-Mozilla-Keys), every CRLF read as LF and
// without trailing line ends. Empty for an empty message.
QByteArray MessageCore(const QByteArray& message);

} // namespace kvmail
