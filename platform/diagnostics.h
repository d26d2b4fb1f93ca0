// Developer diagnostics on standard error, always in three lines:
//
//   <HttpSyncRequest.cpp : 87> static QString HttpSyncRequest::requestWithPostObject(...)
//   http request failed
//   -------
//
// LUVO_LOG(message) writes them; the message is anything a QString can be made from. The three
// lines are written in one piece, so lines of different threads never interleave.
#pragma once

#include <QString>

#define LUVO_LOG(message) ::writeDiagnostic(__FILE__, __LINE__, Q_FUNC_INFO, (message))

void writeDiagnostic(const char* file, int line, const char* function, const QString& message);
