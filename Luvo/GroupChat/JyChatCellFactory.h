// Which of the ten cells shows a row, under which reuse identifier, and how the table makes and
// sets one up.
#pragma once

#include "Luvo/GroupChat/JyBaseChatRecord.h"

#include <QString>

class JyChatCell;
class JyChatView;

// In layout order.
enum class JyChatCellKind {
    Time,
    System,
    SomeoneText,
    SomeoneImage,
    SomeoneVoice,
    SomeoneGif,
    MyText,
    MyImage,
    MyVoice,
    MyGif
};

JyChatCellKind chatCellKindOf(const JyBaseChatRecord& record);
QString chatCellIdentifier(JyChatCellKind kind);
// A new cell of `kind`, set up once with the table's actions and as its delegate.
JyChatCell* makeChatCell(JyChatCellKind kind, JyChatView* table);
void setTimeOfChatCell(JyChatCell* cell, const QString& time);
