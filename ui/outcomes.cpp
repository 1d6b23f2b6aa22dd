// SPDX-License-Identifier: GPL-3.0-or-later
// How the window words what came of connecting, saving and disconnecting: its log lines and a save's
// questions.
#include "outcomes.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <QStringList>

#include "application.h"
#include "plural.h"
#include "refusal.h"
#include "text_crossing.h"

namespace glyphary {

// Turns the results of connecting, saving and closing into Russian wording: log lines as code page
// 1251 byte strings, and questions as QString for the prompts. A result goes into one of the line
// builders, which picks a fixed phrase, adds record numbers folded into runs, and adds the reason
// for a failure. Reasons go through ReasonText, which words a known failure kind itself and
// otherwise passes on the system's text. The builders only return lines, in the order they are to
// be shown. Apart from the prompts that a WindowSaveQuestions holds, the functions share just the
// constant phrases below.
const std::string LineConnecting = Ansi(u"Подключение к EXE-файлу ...");
const std::string LineReading = Ansi(u"Чтение данных ...");
const std::string LineConnected = Ansi(u"Подключение завершено.");
const std::string LineDisconnecting = Ansi(u"Отключение от EXE-файла ...");
const std::string LineDisconnected = Ansi(u"Отключение завершено.");
const std::string LineSaving = Ansi(u"Сохранение...");
const std::string LineSaved = Ansi(u"Сохранение завершено.");

namespace {

const std::string LineOpenFailed = Ansi(u"Ошибка открытия файла: ");
const std::string LineOpenFailedOf = Ansi(u"Ошибка открытия файла ");
const std::string LineReadFailed = Ansi(u"Ошибка чтения файла: ");
const std::string LineShortRecords = Ansi(u"Записей за концом файла (заполнены нулями): ");
const std::string LineSaveRecordFailed = Ansi(u"Ошибка сохранения записи №");
const std::string LineSaveFailed = Ansi(u"Ошибка сохранения: ");
const std::string LineCloseFailed = Ansi(u"Ошибка закрытия файла: ");

// This phrase and the next ones that serve as refusal reasons end with their own full stop, while
// the reasons from ReasonText carry none. Code that continues the sentence after a refusal has to
// drop that stop first.
const std::string LineNotRegularFile = Ansi(u"это не обычный файл, а устройство, канал или сокет.");
const std::string LineLocked = Ansi(u"файл занят другой программой.");
const std::string LineCompressed = Ansi(
    u"исполняемый файл сжат упаковщиком PKLITE, и его тексты не прочитать, пока он не распакован; файл не "
    u"изменён. Glyphary нужен распакованный файл, тексты которого читаются, как в копиях игры, однажды уже "
    u"распакованных: подключитесь к такой копии кнопкой «Подключиться к EXE-файлу».");
const std::string LineOutOfMemory = Ansi(u"недостаточно памяти.");
const std::string LineUnlocked = Ansi(
    u"Файл не заблокирован от других программ: файловая система не поддерживает "
    u"блокировки. Их изменения будут замечены при сохранении.");
const std::string LineZeroEndedBefore = Ansi(u"Внимание: нулевым байтом ");
// The total is part of the text and does not follow ExpectedZeroEndedBlocks, so the two have to be
// kept in step.
const std::string LineZeroEndedAfter = Ansi(u" из 156; возможно, это не распакованный файл ");

const std::string LineBackupMade = Ansi(u"Резервная копия: ");
const std::string LineBackupFailed = Ansi(u"Резервная копия не создана: ");
const std::string LineBackupGoesOn = Ansi(u"; сохранение продолжается.");
const std::string LineBackupExisting = Ansi(u"Резервная копия уже есть: ");
const std::string LineBackupNotNew = Ansi(u"; новая не создаётся.");
// This phrase and the next belong to saves that ended because of the backup, so each opens the
// last line of the log. LineBackupFailed is for a save that went on without one.
const std::string LineBackupNoRoom = Ansi(u"Ошибка сохранения: резервная копия не создана: ");
const std::string LineBackupDeclined = Ansi(u"Сохранение отменено: резервная копия не создана: ");
const std::string LineSaveOutOfMemory = Ansi(u"Ошибка сохранения: недостаточно памяти; ничего не записано.");
// Used after a connect, as a promise about later saves; LineUnreadKept reports the same records
// once a save has written blocks.
const std::string LineNotRead = Ansi(u"Не прочитаны записи ");
const std::string LineNotReadKept = Ansi(u"; сохранение их не запишет, в файле они останутся как есть.");
const std::string LineUnreadKept = Ansi(u"Не записаны записи ");
const std::string LineUnreadKeptWhy =
    Ansi(u": они не были прочитаны при подключении и остаются в файле как есть.");
const std::string LineRestored = Ansi(u". Записанное возвращено как было; ничего не записано.");
const std::string LinePartlyWritten = Ansi(u"записаны частично ");
// Begins with a semicolon because it continues a sentence, so whatever precedes it must not end in
// a full stop.
const std::string LineNothingWritten = Ansi(u"; ничего не записано.");
const std::string LineFileGone = Ansi(
    u"Ошибка сохранения: файл удалён или переименован после подключения; ничего не "
    u"записано. Подключитесь к файлу заново.");
const std::string LineReplacedDeclined = Ansi(
    u"Сохранение отменено: файл заменён другим после подключения; "
    u"ничего не записано.");
const std::string LineReplacedOpenFailed = Ansi(u"Ошибка сохранения: новый файл с этим именем не открыть: ");
const std::string LineChangedDeclined = Ansi(u"Сохранение отменено: другая программа ");
const std::string LineChangedRecords = Ansi(u"изменила записи ");
const std::string LineAnd = Ansi(u" и ");
const std::string LineShortened = Ansi(u"укоротила файл");
const std::string LineCheckFailed = Ansi(u"Ошибка сохранения: файл не прочитать для проверки: ");
const std::string LinePreflightFailed = Ansi(u"Ошибка сохранения: файл не вместит все блоки: ");
const std::string LineNoRoomToPutBack = Ansi(
    u"Ошибка сохранения: на диске нет места, чтобы записать блоки и при сбое вернуть записанное: нужно ");
const std::string LineRoomFree = Ansi(u", свободно ");
// This phrase, LineNotWrittenRecords and LinePartlyWritten are keys of LineFirst. They must stay
// defined above it, since the constants of one source file are initialized from top to bottom and
// the map copies their values.
const std::string LineWrittenRecords = Ansi(u"записаны записи ");
const std::string LineNotWrittenRecords = Ansi(u"не записаны ");
// The same words at the start of a sentence.
const std::map<std::string, std::string> LineFirst = {{LineWrittenRecords, Ansi(u"Записаны записи ")},
                                                      {LinePartlyWritten, Ansi(u"Записаны частично ")},
                                                      {LineNotWrittenRecords, Ansi(u"Не записаны ")}};
const std::string LineNoneWritten = Ansi(u". Ни одна запись не записана.");
const std::string LineSyncFailed = Ansi(u"Ошибка сохранения на диск: ");
const std::string LineSyncWritten =
    Ansi(u"; все блоки записаны в файл, но система не подтвердила запись на диск.");

// The %1 and %2 marks in the questions are filled by QString::arg, so a changed wording must keep
// them.
const QString QuestionReplaced = QStringLiteral(
    "Файл «%1» после подключения заменён другим файлом с тем же именем.\n\n"
    "Записать блоки в этот новый файл?");
const QString QuestionChanged = QStringLiteral(
    "После подключения другая программа изменила файл «%1»: %2.\n\n"
    "Перезаписать её изменения?");
const QString QuestionChangedRecords = QStringLiteral("изменены записи ");
const QString QuestionShortened = QStringLiteral("файл стал короче");
const QString QuestionWithoutBackup = QStringLiteral(
    "Резервная копия «%1» не создана: %2.\n\n"
    "Сохранить без резервной копии?");

// "3 байта", in the log's code page.
std::string Bytes(std::uint64_t count) {
    return QStringToCp1251(CountOf(count, u"байт", u"байта", u"байт"));
}

// The system's reasons come in the locale's encoding; on Windows the core gives them in UTF-8.
QString TextOfCore(const std::string& systemText) {
#ifdef _WIN32
    return QString::fromStdString(systemText);
#else
    return QString::fromLocal8Bit(systemText);
#endif
}

// A path or a system's text in the log's code page.
std::string LogText(const std::string& systemText) {
    return QStringToCp1251(TextOfCore(systemText));
}

// The log's form of ReasonText, for joining with the 1251 phrases above.
std::string Reason(FailureKind kind, const std::string& systemText) {
    return QStringToCp1251(ReasonText(kind, systemText));
}

// "№3-5, №9": ascending record numbers as runs.
std::string RecordRuns(const std::vector<int>& records) {
    // For {3, 4, 5, 9} the first pass starts at index 0, moves last to 2 and writes "№3-5"; the
    // second starts at index 3 and writes ", №9". An empty list gives an empty string. Numbers
    // must be ascending without repeats: {3, 3} would come out as "№3, №3".
    std::string runs;
    const std::string number = Ansi(u"№");
    for (std::size_t i = 0; i < records.size();) {
        std::size_t last = i;
        // The bound is tested before the element is read, so the last record ends its run without
        // reading past the vector.
        while (last + 1 < records.size() && records[last + 1] == records[last] + 1) {
            ++last;
        }
        runs += (runs.empty() ? "" : ", ") + number + std::to_string(records[i]);
        if (last > i) {
            runs += "-" + std::to_string(records[last]);
        }
        // Continues after the whole run; last is at least i, so the loop moves on each time.
        i = last + 1;
    }
    return runs;
}

// What another program did to the file, as the question and the log line name it.
std::string ChangesMade(const std::vector<int>& changedRecords, bool fileShorter) {
    // Completes the sentence LineChangedDeclined begins with "другая программа ". Records {3, 4}
    // and a shorter file give "изменила записи №3-4 и укоротила файл"; with neither change the
    // result is empty.
    std::string changes;
    if (!changedRecords.empty()) {
        changes = LineChangedRecords + RecordRuns(changedRecords);
    }
    if (fileShorter) {
        changes += (changes.empty() ? "" : LineAnd) + LineShortened;
    }
    return changes;
}

// The window's words for the refusals the connection tells apart; the rest say the system's reason.
const RefusalWords WindowRefusals = {LineNotRegularFile, LineLocked, LineCompressed, LineOutOfMemory, {}};

// Why a file could not be connected to (or written into in place of the connected one).
std::string RefusalReason(ConnectFailure failure, FailureKind kind, const std::string& systemText) {
    // A refusal that has its own words in WindowRefusals uses them and ignores kind and
    // systemText; without a word, the reason comes from those two.
    const std::optional<std::string_view> word = RefusalWord(failure, WindowRefusals);
    return word.has_value() ? std::string(*word) : Reason(kind, systemText);
}

// The one log line that says why a save wrote nothing or stopped.
std::string SaveFailureLine(const SaveResult& saved, int blockCount) {
    // Meant for a save that is not Ok. Only the Write case uses blockCount, to work out which
    // records were left unwritten.
    switch (saved.Failure) {
        case SaveFailure::FileGone:
            return LineFileGone;
        case SaveFailure::ReplacedDeclined:
            return LineReplacedDeclined;
        case SaveFailure::ReplacedOpenFailed: {
            std::string reason = RefusalReason(saved.ReplacedRefusal, saved.ErrorKind, saved.Error);
            // Some refusal words end with a full stop, which would put ".;" in the middle of the
            // line once LineNothingWritten is added. Code page 1251 has one byte per character, so
            // checking and removing the last byte is enough.
            if (!reason.empty() && reason.back() == '.') {
                reason.pop_back();
            }
            return LineReplacedOpenFailed + reason + LineNothingWritten;
        }
        case SaveFailure::ChangedDeclined:
            return LineChangedDeclined + ChangesMade(saved.ChangedRecords, saved.FileShorter) +
                   LineNothingWritten;
        case SaveFailure::Check:
            return LineCheckFailed + Reason(saved.ErrorKind, saved.Error) + LineNothingWritten;
        case SaveFailure::Preflight:
            return LinePreflightFailed + Reason(saved.ErrorKind, saved.Error) + LineNothingWritten;
        case SaveFailure::NoRoomToPutBack:
            // Only the needed amount carries its unit: 3 needed and 1 free read "нужно 3 байта,
            // свободно 1".
            return LineNoRoomToPutBack + Bytes(saved.RoomNeeded) + LineRoomFree +
                   std::to_string(saved.RoomFree) + LineNothingWritten;
        case SaveFailure::BackupNoRoom:
            return LineBackupNoRoom + Reason(saved.ErrorKind, saved.Error) + LineNothingWritten;
        case SaveFailure::BackupDeclined:
            return LineBackupDeclined + Reason(saved.ErrorKind, saved.Error) + LineNothingWritten;
        case SaveFailure::OutOfMemory:
            return LineSaveOutOfMemory;
        case SaveFailure::Write: {
            std::string line = LineSaveRecordFailed + std::to_string(saved.FailedRecord) + ": " +
                               Reason(saved.ErrorKind, saved.Error);
            // Checked before the record lists: once the written blocks have been put back, naming
            // records as written would mislead the user.
            if (saved.Restored) {
                return line + LineRestored;
            }
            if (saved.WrittenRecords.empty() && saved.PartlyWrittenRecords.empty()) {
                return line + LineNoneWritten;
            }
            // Collects the records in neither list. With 156 blocks, written {0, 1} and partly
            // written {2}, it holds 3 to 155. Both lists must be ascending for binary_search, and
            // counting upwards gives RecordRuns the ascending order it needs.
            std::vector<int> notWritten;
            for (int record = 0; record < blockCount; ++record) {
                if (!std::binary_search(saved.WrittenRecords.begin(), saved.WrittenRecords.end(), record) &&
                    !std::binary_search(saved.PartlyWrittenRecords.begin(), saved.PartlyWrittenRecords.end(),
                                        record)) {
                    notWritten.push_back(record);
                }
            }
            // "Записаны записи №0-1, записаны частично №2, не записаны №3-155.": the first part
            // begins the sentence.
            const std::array<std::pair<const std::vector<int>*, const std::string*>, 3> parts = {
                {{&saved.WrittenRecords, &LineWrittenRecords},
                 {&saved.PartlyWrittenRecords, &LinePartlyWritten},
                 {&notWritten, &LineNotWrittenRecords}}};
            // Cleared by the first part that is printed, not by the first in the array: with no
            // fully written records, the sentence opens with "Записаны частично".
            bool first = true;
            for (const auto& [records, words] : parts) {
                if (!records->empty()) {
                    // LineFirst.at throws for a phrase it lacks, so a new entry in parts needs a
                    // capitalized form in the map too.
                    line += (first ? ". " + LineFirst.at(*words) : ", " + *words) + RecordRuns(*records);
                    first = false;
                }
            }
            return line + ".";
        }
        // Does not add LineNothingWritten, because here the blocks are already in the file and
        // only the system's confirmation is lacking.
        case SaveFailure::Sync:
            return LineSyncFailed + Reason(saved.ErrorKind, saved.Error) + LineSyncWritten;
        // These leave the switch for the general line below. With no default label, a compiler
        // that warns about unhandled enumerators can point out a newly added failure.
        case SaveFailure::None:
        case SaveFailure::NotConnected:
            break;
    }
    return LineSaveFailed + Reason(saved.ErrorKind, saved.Error);
}

}  // namespace

// For the kinds worded here systemText is ignored; None and Other fall through to it. The phrases
// start in lower case and have no full stop because callers place them inside longer sentences.
QString ReasonText(FailureKind kind, const std::string& systemText) {
    switch (kind) {
        case FailureKind::NoSuchFile:
            return QStringLiteral("нет такого файла или папки");
        case FailureKind::AccessDenied:
            return QStringLiteral("доступ запрещён");
        case FailureKind::ReadOnlyFileSystem:
            return QStringLiteral("файловая система доступна только для чтения");
        case FailureKind::NoSpace:
            return QStringLiteral("на диске нет места");
        case FailureKind::FileTooLarge:
            return QStringLiteral("файл слишком велик");
        case FailureKind::Busy:
            return QStringLiteral("файл занят");
        case FailureKind::InputOutput:
            return QStringLiteral("ошибка ввода-вывода");
        case FailureKind::OutOfMemory:
            return QStringLiteral("недостаточно памяти");
        case FailureKind::None:
        case FailureKind::Other:
            break;
    }
    return TextOfCore(systemText);
}

std::string OpenFailedLine(const ConnectResult& result) {
    return LineOpenFailed + RefusalReason(result.Failure, result.ErrorKind, result.Error);
}

std::string OpenFailedLine(const ConnectResult& result, const std::string& path) {
    // With no path to name, falls back to the general wording, which avoids a gap before the
    // colon.
    if (path.empty()) {
        return OpenFailedLine(result);
    }
    return LineOpenFailedOf + LogText(path) + ": " +
           RefusalReason(result.Failure, result.ErrorKind, result.Error);
}

std::string RecordsReadLine(int count) {
    // A negative count is raised to 0 before the cast, since -1 as an unsigned 64-bit number would
    // be shown as 18446744073709551615.
    return QStringToCp1251(CountOf(static_cast<std::uint64_t>(std::max(count, 0)), u"запись считана",
                                   u"записи считаны", u"записей считано") +
                           u'.');
}

std::vector<std::string> ConnectWarningLines(const ConnectResult& result) {
    std::vector<std::string> lines;
    // The conditions are independent, so one connect can give several warnings; the order of the
    // checks is the order of the lines.
    if (!result.ReadError.empty()) {
        lines.push_back(LineReadFailed + Reason(result.ReadErrorKind, result.ReadError));
    }
    if (!result.UnreadRecords.empty()) {
        lines.push_back(LineNotRead + RecordRuns(result.UnreadRecords) + LineNotReadKept);
    }
    if (result.ShortRecords > 0) {
        lines.push_back(LineShortRecords + std::to_string(result.ShortRecords));
    }
    // Verb and noun must both agree with the count: 1 gives "оканчивается только 1 блок", 3 gives
    // "оканчиваются только 3 блока". Any edition other than EditionAcd is named A.EXE.
    if (result.ZeroEndedBlocks < ExpectedZeroEndedBlocks) {
        const auto blocks = static_cast<std::uint64_t>(result.ZeroEndedBlocks);
        lines.push_back(
            LineZeroEndedBefore +
            QStringToCp1251(RussianForm(blocks, u"оканчивается", u"оканчиваются", u"оканчиваются") +
                            QStringLiteral(" только ") + CountOf(blocks, u"блок", u"блока", u"блоков")) +
            LineZeroEndedAfter + (result.Edition == GameEdition::EditionAcd ? "ACD.EXE." : "A.EXE."));
    }
    if (result.Unlocked) {
        lines.push_back(LineUnlocked);
    }
    return lines;
}

std::vector<std::string> CloseLines(const CloseResult& closed) {
    // Success gives an empty vector, so a clean close adds nothing to the log.
    if (closed.Ok) {
        return {};
    }
    return {LineCloseFailed + Reason(closed.ErrorKind, closed.Error)};
}

std::vector<std::string> SaveLines(const SaveResult& saved, int blockCount) {
    std::vector<std::string> lines;
    if (!saved.BackupPath.empty()) {
        lines.push_back(LineBackupMade + LogText(saved.BackupPath));
    }
    if (!saved.BackupExisting.empty()) {
        lines.push_back(LineBackupExisting + LogText(saved.BackupExisting) + LineBackupNotNew);
    }
    // When the backup ended the save, the last line already gives the reason, and "сохранение
    // продолжается" would be untrue.
    const bool wentOn =
        saved.Failure != SaveFailure::BackupNoRoom && saved.Failure != SaveFailure::BackupDeclined;
    if (!saved.BackupError.empty() && wentOn) {
        lines.push_back(LineBackupFailed + Reason(saved.BackupErrorKind, saved.BackupError) +
                        LineBackupGoesOn);
    }
    // Skipped for failures whose last line says that nothing was written, where listing the
    // records left out would add nothing.
    if (!saved.UnreadRecords.empty() &&
        (saved.Ok || saved.Failure == SaveFailure::Write || saved.Failure == SaveFailure::Sync)) {
        lines.push_back(LineUnreadKept + RecordRuns(saved.UnreadRecords) + LineUnreadKeptWhy);
    }
    // Added whatever the outcome, so the result is never empty and its last line tells how the
    // save ended.
    lines.push_back(saved.Ok ? LineSaved : SaveFailureLine(saved, blockCount));
    return lines;
}

// Keeps a reference to the prompts, which must outlive this object, and converts the path once for
// the questions that name the file.
WindowSaveQuestions::WindowSaveQuestions(Prompts& prompts, const std::string& path)
    : Asker(prompts), Path(PathOfCore(path)) {}

// The path passed in is ignored; the question names the one given to the constructor.
bool WindowSaveQuestions::WriteIntoReplacedFile(const std::string& /*path*/) {
    return Asker.AskYesNo(Caption(), QuestionReplaced.arg(Path));
}

// Lists the changes in the passive, unlike ChangesMade: records {3, 4} and a shorter file give
// "изменены записи №3-4, файл стал короче".
bool WindowSaveQuestions::OverwriteChangedFile(const std::vector<int>& changedRecords, bool fileShorter) {
    QStringList changes;
    if (!changedRecords.empty()) {
        // RecordRuns returns 1251 bytes for the log, so its text is converted back for the
        // question box.
        changes << QuestionChangedRecords + Cp1251ToQString(RecordRuns(changedRecords));
    }
    if (fileShorter) {
        changes << QuestionShortened;
    }
    // Both values go into a single arg call, which fills the marks in one pass. With chained
    // calls, a "%2" inside the file's path would be taken for the second mark.
    return Asker.AskYesNo(Caption(), QuestionChanged.arg(Path, changes.join(QStringLiteral(", "))));
}

bool WindowSaveQuestions::SaveWithoutBackup(const std::string& backupPath, const std::string& reason,
                                            FailureKind kind) {
    // Names the backup's path rather than the connected file's, again with one arg call for both
    // values.
    return Asker.AskYesNo(Caption(),
                          QuestionWithoutBackup.arg(PathOfCore(backupPath), ReasonText(kind, reason)));
}

QString WindowSaveQuestions::Caption() {
    // Looked up for each question, so the caption follows the current title; without an
    // application object it is empty.
    const TApplication* application = Application();
    return application != nullptr ? Cp1251ToQString(application->Title()) : QString();
}

std::string RecordList(const std::vector<int>& records) {
    return RecordRuns(records);
}

// Converts the text only; the overload with a kind prefers the Russian wording where there is one.
std::string ReasonOf(const std::string& systemText) {
    return LogText(systemText);
}

std::string ReasonOf(FailureKind kind, const std::string& systemText) {
    return Reason(kind, systemText);
}

}  // namespace glyphary
