/*
 * Maps a chat record to the kind of cell that shows it, names that kind's reuse identifier and
 * builds a cell when there is none to reuse. JyChatView asks for the kind, tries its reuse queue
 * with the identifier and calls makeChatCell if the queue gives nothing. The identifier handed to
 * a new cell is the one used for that lookup, so a reused cell has the class its kind expects.
 */
#include "Luvo/GroupChat/JyChatCellFactory.h"

#include "Luvo/GroupChat/JyChatView.h"
#include "Luvo/GroupChat/JyGifChatCell.h"
#include "Luvo/GroupChat/JyImageChatCell.h"
#include "Luvo/GroupChat/JyTextChatCell.h"
#include "Luvo/GroupChat/JyTimeChatCell.h"
#include "Luvo/GroupChat/JyVoiceChatCell.h"

JyChatCellKind chatCellKindOf(const JyBaseChatRecord& record)
{
    // The status is tested before the record's kind, so a record with the system status gets the
    // notice cell whatever it holds. Any status but system and someone counts as the user's own,
    // which covers waiting, failed and sent alike.
    if (record.eStatus() == JyChatStatusSystem)
        return JyChatCellKind::System;
    const bool someone = record.eStatus() == JyChatStatusSomeone;
    switch (record.kind()) {
    case JyBaseChatRecord::Kind::Text: return someone ? JyChatCellKind::SomeoneText : JyChatCellKind::MyText;
    case JyBaseChatRecord::Kind::Image: return someone ? JyChatCellKind::SomeoneImage : JyChatCellKind::MyImage;
    case JyBaseChatRecord::Kind::Voice: return someone ? JyChatCellKind::SomeoneVoice : JyChatCellKind::MyVoice;
    case JyBaseChatRecord::Kind::Gif: return someone ? JyChatCellKind::SomeoneGif : JyChatCellKind::MyGif;
    // A system kind without the system status falls out of the switch to the same notice cell.
    case JyBaseChatRecord::Kind::System: break;
    }
    return JyChatCellKind::System;
}

QString chatCellIdentifier(JyChatCellKind kind)
{
    // Indexed by the enum's value, so the names must stay in the order of JyChatCellKind: MyText
    // is 6 and reads the seventh name. A new kind needs its name at the same place.
    static const char* const names[] = {"TimeCellIdentifier",         "SystemCellIdentifier",
                                        "SomeoneTextCellIdentifier",  "SomeoneImageCellIdentifier",
                                        "SomeoneVoiceCellIdentifier", "SomeoneGifCellIdentifier",
                                        "MyTextCellIdentifier",       "MyImageCellIdentifier",
                                        "MyVoiceCellIdentifier",      "MyGifCellIdentifier"};
    return QLatin1String(names[int(kind)]);
}

JyChatCell* makeChatCell(JyChatCellKind kind, JyChatView* table)
{
    const QString id = chatCellIdentifier(kind);
    // The handlers hold the table as a raw pointer and take the record as an argument, so one
    // reused cell can act for different records in turn.
    auto retry = [table](const JyChatRecordPtr& r) { table->resendRecord(r); };
    auto play = [table](const JyChatRecordPtr& r) { table->onPlayVoice(r); };
    JyChatCell* cell = nullptr;
    switch (kind) {
    case JyChatCellKind::Time:
        cell = new JyTimeChatCell(id);
        cell->cellDidLoad();
        break;
    case JyChatCellKind::System:
        cell = new JySystemChatCell(id);
        cell->cellDidLoad();
        break;
    case JyChatCellKind::SomeoneText:
        cell = new JySomeoneTextChatCell(id);
        cell->cellDidLoad();
        break;
    case JyChatCellKind::SomeoneImage:
        cell = new JySomeoneImageChatCell(id);
        cell->cellDidLoad();
        break;
    case JyChatCellKind::SomeoneVoice:
        // Another member's voice has nothing to resend: its one action is playing.
        cell = new JySomeoneVoiceChatCell(id);
        cell->cellDidLoadAndRetryActionAndPlayAction(table, nullptr, play);
        break;
    case JyChatCellKind::SomeoneGif:
        cell = new JySomeoneGifChatCell(id);
        cell->cellDidLoad();
        break;
    case JyChatCellKind::MyText:
        cell = new JyMyTextChatCell(id);
        cell->cellDidLoadAndAction(table, retry);
        break;
    case JyChatCellKind::MyImage:
        cell = new JyMyImageChatCell(id);
        cell->cellDidLoadAndAction(table, retry);
        break;
    case JyChatCellKind::MyVoice:
        cell = new JyMyVoiceChatCell(id);
        cell->cellDidLoadAndRetryActionAndPlayAction(table, retry, play);
        break;
    case JyChatCellKind::MyGif:
        cell = new JyMyGifChatCell(id);
        cell->cellDidLoadAndAction(table, retry);
        break;
    }
    cell->setDelegate(table);
    return cell;
}

void setTimeOfChatCell(JyChatCell* cell, const QString& time)
{
    // A null pointer or a cell of another class is left alone.
    if (auto* timeCell = dynamic_cast<JyTimeChatCell*>(cell))
        timeCell->setTime(time);
}
