// SPDX-License-Identifier: GPL-3.0-or-later
// How the window words what came of connecting, saving and disconnecting: its log lines and a save's
// questions.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "connection.h"
#include "prompts.h"

namespace glyphary {

// The lines that stand for themselves, in code page 1251 as the log takes them.
extern const std::string LineConnecting;
extern const std::string LineReading;
extern const std::string LineConnected;
extern const std::string LineDisconnecting;
extern const std::string LineDisconnected;
extern const std::string LineSaving;
extern const std::string LineSaved;

// Why a file call failed, as the log and the questions give it: the failures users meet in Russian,
// every other one in the system's own text (which comes in the form of the core's paths).
QString ReasonText(FailureKind kind, const std::string& systemText);

// "Ошибка открытия файла: " and why the connect was refused.
std::string OpenFailedLine(const ConnectResult& result);
// "Ошибка открытия файла <path>: " and why: the line when the user did not pick the file in the dialog
// and so needs it named. `path` is the core's; an empty one is not named.
std::string OpenFailedLine(const ConnectResult& result, const std::string& path);
// "156 записей считано.", in the form the count takes.
std::string RecordsReadLine(int count);
// What a connect that succeeded warns of, in the order the log shows it: a read error and the records
// it left unread, records past the end of the file, too few zero-ended blocks, no lock.
std::vector<std::string> ConnectWarningLines(const ConnectResult& result);
// The line of a close that failed, or none.
std::vector<std::string> CloseLines(const CloseResult& closed);
// Every line of a save after "Сохранение...": the backup, the records left out, and the last line,
// "Сохранение завершено." or why the save wrote nothing or stopped. `blockCount` is the number of
// loaded records, which a write that failed names by what it did to each.
std::vector<std::string> SaveLines(const SaveResult& saved, int blockCount);

// "№3-5, №9": ascending record numbers as runs, as every line of the log names records.
std::string RecordList(const std::vector<int>& records);
// A path or a system's text from the core, in code page 1251 as the log takes it.
std::string ReasonOf(const std::string& systemText);
// A reason of `kind` as the log gives it (see ReasonText).
std::string ReasonOf(FailureKind kind, const std::string& systemText);

// A save's questions, put to the user through the window's prompts in question boxes under the
// application's title.
class WindowSaveQuestions final : public SaveQuestions {
public:
    WindowSaveQuestions(Prompts& prompts, const std::string& path);

    bool WriteIntoReplacedFile(const std::string& path) override;
    bool OverwriteChangedFile(const std::vector<int>& changedRecords, bool fileShorter) override;
    bool SaveWithoutBackup(const std::string& backupPath, const std::string& reason,
                           FailureKind kind) override;

private:
    static QString Caption();

    Prompts& Asker;
    QString Path;
};

}  // namespace glyphary
