/*
 * Makes room before appending by evicting one entry, with index 0 as the choice when the search
 * finds no Log line; limit must be at least 1.
 */
#include "scripting/script_message.h"

void appendBoundedMessage(QList<ScriptMessage>& list, ScriptMessage message, qsizetype limit, bool dropNewLog)
{
    if (list.size() >= limit) {
        if (dropNewLog && message.kind == ScriptMessage::Log)
            return;
        qsizetype evict = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].kind == ScriptMessage::Log) {
                evict = i;
                break;
            }
        }
        list.removeAt(evict);
    }
    list.append(std::move(message));
}
