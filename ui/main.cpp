// SPDX-License-Identifier: GPL-3.0-or-later
// Unit Main: builds the main window and binds its events to the connection, the notation and the layouts.
#include "main.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include "block_table.h"
#include "cp1251.h"
#include "notation.h"
#include "prompts.h"
#include "refusal.h"

#include "glyphary-32.xpm"

namespace glyphary {

TForm1* Form1 = nullptr;
const std::string TitleA = "TES: Arena. {A.EXE} Glyphary";
const std::string TitleAcd = "TES: Arena. {ACD.EXE} Glyphary";

namespace {

// Texts of the window are written here in Unicode and kept in code page 1251, as every control takes them.
std::string Ansi(std::u16string_view text) {
    return Utf16ToCp1251(text);
}

const std::string ConnectCaption = Ansi(u"Подключиться к EXE-файлу");
const std::string DisconnectCaption = Ansi(u"Отключиться от EXE-файла");
const std::string RusToEngCaption = "Rus -> Eng";
const std::string EngToRusCaption = "Eng -> Rus";
const std::string OldRusToEngCaption = "OldRus -> OldEng";
const std::string OldEngToRusCaption = "OldEng -> OldRus";

const std::string LineConnecting = Ansi(u"Подключение к EXE-файлу ...");
const std::string LineReading = Ansi(u"Чтение данных ...");
const std::string LineRecordsRead = Ansi(u" записей считано.");
const std::string LineConnected = Ansi(u"Подключение завершено.");
const std::string LineDisconnecting = Ansi(u"Отключение от EXE-файла ...");
const std::string LineDisconnected = Ansi(u"Отключение завершено.");
const std::string LineSaving = Ansi(u"Сохранение...");
const std::string LineSaved = Ansi(u"Сохранение завершено.");
const std::string LineOpenFailed = Ansi(u"Ошибка открытия файла: ");
const std::string LineReadFailed = Ansi(u"Ошибка чтения файла: ");
const std::string LineShortRecords = Ansi(u"Записей за концом файла (заполнены нулями): ");
const std::string LineSaveRecordFailed = Ansi(u"Ошибка сохранения записи №");
const std::string LineSaveFailed = Ansi(u"Ошибка сохранения: ");
const std::string LineCloseFailed = Ansi(u"Ошибка закрытия файла: ");

const std::string LineNotRegularFile = Ansi(u"это не обычный файл, а устройство, канал или сокет.");
const std::string LineLocked = Ansi(u"файл занят другой программой.");
const std::string LineCompressed = Ansi(u"исполняемый файл сжат упаковщиком PKLITE; сначала распакуйте его.");
const std::string LineOutOfMemory = Ansi(u"недостаточно памяти.");
const std::string LineUnlocked = Ansi(
    u"Файл не заблокирован от других программ: файловая система не поддерживает "
    u"блокировки. Их изменения будут замечены при сохранении.");
const std::string LineZeroEndedBefore = Ansi(u"Внимание: нулевым байтом оканчиваются только ");
const std::string LineZeroEndedAfter = Ansi(u" блоков из 156; возможно, это не распакованный файл ");

const std::string LineBackupMade = Ansi(u"Резервная копия: ");
const std::string LineBackupFailed = Ansi(u"Резервная копия не создана: ");
const std::string LineBackupGoesOn = Ansi(u"; сохранение продолжается.");
const std::string LineBackupExisting = Ansi(u"Резервная копия уже есть: ");
const std::string LineBackupNotNew = Ansi(u"; новая не создаётся.");
const std::string LineBackupNoRoom = Ansi(u"Ошибка сохранения: резервная копия не создана: ");
const std::string LineBackupDeclined = Ansi(u"Сохранение отменено: резервная копия не создана: ");
const std::string LineSaveOutOfMemory = Ansi(u"Ошибка сохранения: недостаточно памяти; ничего не записано.");
const std::string LineNotRead = Ansi(u"Не прочитаны записи ");
const std::string LineNotReadKept = Ansi(u"; сохранение их не запишет, в файле они останутся как есть.");
const std::string LineUnreadKept = Ansi(u"Не записаны записи ");
const std::string LineUnreadKeptWhy =
    Ansi(u": они не были прочитаны при подключении и остаются в файле как есть.");
const std::string LineRestored = Ansi(u". Записанное возвращено как было; ничего не записано.");
const std::string LinePartlyWritten = Ansi(u"записаны частично ");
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

// The system's reasons and the paths it gives come in the locale's encoding; on Windows the core
// gives both in UTF-8.
std::string Reason(const std::string& systemText) {
#ifdef _WIN32
    return QStringToCp1251(QString::fromStdString(systemText));
#else
    return QStringToCp1251(QString::fromLocal8Bit(systemText));
#endif
}

// A path in the core's form: the file system's bytes, on Windows UTF-8.
std::string CorePath(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString PathOfCore(const std::string& path) {
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// "№3-5, №9": ascending record numbers as runs.
std::string RecordRuns(const std::vector<int>& records) {
    std::string runs;
    const std::string number = Ansi(u"№");
    for (std::size_t i = 0; i < records.size();) {
        std::size_t last = i;
        while (last + 1 < records.size() && records[last + 1] == records[last] + 1) {
            ++last;
        }
        runs += (runs.empty() ? "" : ", ") + number + std::to_string(records[i]);
        if (last > i) {
            runs += "-" + std::to_string(records[last]);
        }
        i = last + 1;
    }
    return runs;
}

// What another program did to the file, as the question and the log line name it.
std::string ChangesMade(const std::vector<int>& changedRecords, bool fileShorter) {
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
std::string RefusalReason(ConnectFailure failure, const std::string& systemText) {
    const std::optional<std::string_view> word = RefusalWord(failure, WindowRefusals);
    return word.has_value() ? std::string(*word) : Reason(systemText);
}

// A save's questions, put to the user in question boxes under the application's title.
class WindowSaveQuestions final : public SaveQuestions {
public:
    WindowSaveQuestions(Prompts& prompts, const std::string& path) : Asker(prompts), Path(PathOfCore(path)) {}

    bool WriteIntoReplacedFile(const std::string& /*path*/) override {
        return Asker.AskYesNo(Caption(), QuestionReplaced.arg(Path));
    }
    bool OverwriteChangedFile(const std::vector<int>& changedRecords, bool fileShorter) override {
        QStringList changes;
        if (!changedRecords.empty()) {
            changes << QuestionChangedRecords + Cp1251ToQString(RecordRuns(changedRecords));
        }
        if (fileShorter) {
            changes << QuestionShortened;
        }
        return Asker.AskYesNo(Caption(), QuestionChanged.arg(Path, changes.join(QStringLiteral(", "))));
    }
    bool SaveWithoutBackup(const std::string& backupPath, const std::string& reason) override {
        return Asker.AskYesNo(
            Caption(), QuestionWithoutBackup.arg(QFile::decodeName(QByteArray::fromStdString(backupPath)),
                                                 QString::fromLocal8Bit(reason)));
    }

private:
    static QString Caption() {
        const TApplication* application = Application();
        return application != nullptr ? Cp1251ToQString(application->Title()) : QString();
    }

    Prompts& Asker;
    QString Path;
};

constexpr int ItemHeight = 13;

template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// What a screen reader calls a control that has no caption of its own to be called by.
template <typename Control>
Control* Spoken(Control* control, std::u16string_view name) {
    control->setAccessibleName(QString::fromStdU16String(std::u16string(name)));
    return control;
}

// Runs `handler` with `source` as its sender whenever `source` raises `event`.
template <typename Source, typename Event>
void Bind(TForm1* form, Source* source, Event event, void (TForm1::*handler)(QObject* /*Sender*/)) {
    QObject::connect(source, event, form,
                     [form, source, handler] { RunHandler([&] { (form->*handler)(source); }); });
}

}  // namespace

TForm1::TForm1(Prompts& prompts, QWidget* owner) : TForm(owner), UserPrompts(prompts) {
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));

    const QFont courier = CourierBoldFont();
    auto* formLayout = new TAlignLayout(this, QSize(643, 477));

    Panel1 = Spoken(Named(new TPanel(this, TPanel::Border::bsNone, TPanel::Bevel::bvNone), "Panel1"),
                    u"Панель подключения");
    formLayout->AddControl(Panel1, TAlign::alTop, QRect(0, 0, 643, 49));

    Button2 = Named(new TButton(Panel1), "Button2");
    Button2->setGeometry(4, 4, 200, 41);
    Button2->SetCaption(ConnectCaption);

    FixBox = Named(new TCheckBox(Panel1, Ansi(u"показывать в русской раскладке")), "FixBox");
    FixBox->setGeometry(228, 4, 193, 15);

    Bevel1 = Spoken(Named(new TBevel(this), "Bevel1"), u"Разделитель");
    formLayout->AddControl(Bevel1, TAlign::alTop, QRect(0, 49, 643, 3));

    Log = Spoken(Named(new TMemo(this), "Log"), u"Журнал");
    Log->setReadOnly(true);
    // A click may still focus the log to select and copy lines; Tab passes it by.
    Log->setFocusPolicy(Qt::ClickFocus);
    formLayout->AddControl(Log, TAlign::alBottom, QRect(0, 388, 643, 89));

    OpenDialog = std::make_unique<TOpenDialog>(prompts);
    OpenDialog->Settings.Filter = QStringLiteral("TES: Arena EXE files|*.EXE");
    OpenDialog->Settings.DefaultExt = QStringLiteral("EXE");
    OpenDialog->Settings.FileName = QStringLiteral("A");
    OpenDialog->Settings.InitialDir = QStringLiteral(".");

    ListBox1 = Spoken(Named(new TListBox(this, ItemHeight), "ListBox1"), u"Записи");
    formLayout->AddControl(ListBox1, TAlign::alLeft, QRect(0, 52, 200, 336));

    Panel4 = Spoken(Named(new TPanel(this, TPanel::Border::bsSingle, TPanel::Bevel::bvRaised), "Panel4"),
                    u"Панель инструментов");
    formLayout->AddControl(Panel4, TAlign::alRight, QRect(538, 52, 105, 336));
    auto* toolLayout = new TAlignLayout(Panel4, QSize(101, 332));
    const TAnchors bottom = akLeft | akBottom;

    const std::string translitHint = Ansi(u"Транслитерация текста");
    SpeedButton14 = Named(new TSpeedButton(Panel4), "SpeedButton14");
    SpeedButton14->SetCaption(RusToEngCaption);
    SpeedButton14->SetHint(translitHint);
    toolLayout->AddControl(SpeedButton14, TAlign::alNone, QRect(3, 5, 95, 25));

    Button13 = Named(new TSpeedButton(Panel4), "Button13");
    Button13->SetCaption("Store block...");
    Button13->SetHint(Ansi(u"Запомнить отредактированный блок"));
    toolLayout->AddControl(Button13, TAlign::alNone, QRect(3, 31, 95, 25));

    Button12 = Named(new TSpeedButton(Panel4), "Button12");
    Button12->SetCaption("Save all...");
    Button12->SetHint(Ansi(u"Сохранить весь массив в открытый файл"));
    toolLayout->AddControl(Button12, TAlign::alNone, QRect(3, 57, 95, 25));

    Label1 = Named(new TLabel(Panel4, Ansi(u"макс. длина")), "Label1");
    toolLayout->AddControl(Label1, TAlign::alNone, QRect(2, 291, 95, 13), bottom);

    Label2 = Named(new TLabel(Panel4, Ansi(u"длина блока")), "Label2");
    toolLayout->AddControl(Label2, TAlign::alNone, QRect(3, 251, 95, 13), bottom);

    Resource1MaxSize =
        Named(new TPanel(Panel4, TPanel::Border::bsSingle, TPanel::Bevel::bvNone), "Resource1MaxSize");
    Spoken(Resource1MaxSize, u"макс. длина");
    Label1->setBuddy(Resource1MaxSize);
    Resource1MaxSize->setFont(courier);
    Resource1MaxSize->SetFontColor(TColor::clWindowText);
    toolLayout->AddControl(Resource1MaxSize, TAlign::alNone, QRect(3, 304, 95, 24), bottom);

    Resource1Size =
        Named(new TPanel(Panel4, TPanel::Border::bsSingle, TPanel::Bevel::bvNone), "Resource1Size");
    Spoken(Resource1Size, u"длина блока");
    Label2->setBuddy(Resource1Size);
    Resource1Size->setFont(courier);
    Resource1Size->SetFontColor(TColor::clWindowText);
    toolLayout->AddControl(Resource1Size, TAlign::alNone, QRect(3, 264, 95, 24), bottom);

    Resource1Name = Spoken(Named(new TMemo(this), "Resource1Name"), u"Текст записи");
    Resource1Name->setFont(courier);
    {
        QPalette palette = Resource1Name->palette();
        palette.setColor(QPalette::Text, ColorOf(TColor::clWindowText));
        Resource1Name->setPalette(palette);
    }
    formLayout->AddControl(Resource1Name, TAlign::alClient, QRect(200, 52, 338, 336));

    SpeedButton1 = Named(new TSpeedButton(Panel4), "SpeedButton1");
    SpeedButton1->SetCaption(OldRusToEngCaption);
    SpeedButton1->SetHint(translitHint);
    toolLayout->AddControl(SpeedButton1, TAlign::alNone, QRect(3, 225, 95, 25), bottom);

    // Qt names a pick-only list on Linux by its shown item and this name elsewhere.
    cbTranslit = Spoken(Named(new TComboBox(Panel1, ItemHeight), "cbTranslit"), u"Раскладка");
    cbTranslit->setGeometry(228, 21, 189, 21);
    cbTranslit->AddItem(Ansi(u"Новая раскладка"));
    cbTranslit->AddItem(Ansi(u"Старая раскладка"));

    setTabOrder(Button2, FixBox);
    setTabOrder(FixBox, cbTranslit);
    setTabOrder(cbTranslit, ListBox1);
    setTabOrder(ListBox1, Resource1Name);

    const QIcon icon{QPixmap{MAINICON}};
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);

    // Designed size and place when restored. The size increment keeps border drags from resizing
    // the window while maximising still fills the screen.
    move(282, 133);
    resize(643, 477);
    setBaseSize(643, 477);
    setSizeIncrement(10000, 10000);

    Bind(this, this, &TForm::Show, &TForm1::FormShow);
    connect(this, &TForm::Close, this, [this](TCloseAction& action) {
        // A close whose handler failed is refused, like any other failed handler: the window goes on.
        if (!RunHandler([&] { FormClose(this, action); })) {
            action = TCloseAction::caNone;
        }
    });
    Bind(this, Button2, &QPushButton::clicked, &TForm1::Button2Click);
    Bind(this, FixBox, &QCheckBox::clicked, &TForm1::FixBoxClick);
    Bind(this, cbTranslit, &QComboBox::activated, &TForm1::cbTranslitChange);
    Bind(this, ListBox1, &TListBox::Click, &TForm1::ListBox1Click);
    Bind(this, Resource1Name, &TMemo::Change, &TForm1::Resource1NameChange);
    Bind(this, Resource1Name, &TMemo::DblClick, &TForm1::Resource1NameDblClick);
    Bind(this, SpeedButton14, &QToolButton::clicked, &TForm1::SpeedButton14Click);
    Bind(this, Button13, &QToolButton::clicked, &TForm1::Button13Click);
    Bind(this, Button12, &QToolButton::clicked, &TForm1::Button12Click);
    Bind(this, SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);

    if (TApplication* application = Application()) {
        application->SetTitle(TitleA);
    }
    SetCaption(TitleA);
    cbTranslit->SetItemIndex(0);
    Button2->setFocus();
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

int TForm1::SelectedRecord() const {
    const int row = ListBox1->ItemIndex();
    return row >= 0 && row < Connection.BlockCount() ? row : -1;
}

void TForm1::Button2Click(QObject* /*Sender*/) {
    if (Button2->Tag == 0) {
        ConnectToGameFile();
    } else {
        DisconnectFromGameFile();
    }
}

void TForm1::ConnectToGameFile() {
    if (!OpenDialog->Execute()) {
        return;
    }
    Log->AddLine(LineConnecting);
    const std::string path = CorePath(OpenDialog->Settings.FileName);
    const ConnectResult result = Connection.ConnectGameFile(path);
    if (!result.Ok) {
        Log->AddLine(LineOpenFailed + RefusalReason(result.Failure, result.Error));
        return;
    }
    ListBox1->Clear();
    Log->AddLine(LineReading);
    const std::string& title = result.Edition == GameEdition::EditionAcd ? TitleAcd : TitleA;
    if (TApplication* application = Application()) {
        application->SetTitle(title);
    }
    SetCaption(title);
    for (int record = 0; record < Connection.BlockCount(); ++record) {
        ListBox1->AddItem(Connection.BlockLabel(static_cast<std::size_t>(record)));
    }
    Log->AddLine(std::to_string(Connection.BlockCount()) + LineRecordsRead);
    if (!result.ReadError.empty()) {
        Log->AddLine(LineReadFailed + Reason(result.ReadError));
    }
    if (!result.UnreadRecords.empty()) {
        Log->AddLine(LineNotRead + RecordRuns(result.UnreadRecords) + LineNotReadKept);
    }
    if (result.ShortRecords > 0) {
        Log->AddLine(LineShortRecords + std::to_string(result.ShortRecords));
    }
    if (result.ZeroEndedBlocks < ExpectedZeroEndedBlocks) {
        Log->AddLine(LineZeroEndedBefore + std::to_string(result.ZeroEndedBlocks) + LineZeroEndedAfter +
                     (result.Edition == GameEdition::EditionAcd ? "ACD.EXE." : "A.EXE."));
    }
    if (result.Unlocked) {
        Log->AddLine(LineUnlocked);
    }
    ListBox1->SetItemIndex(0);
    ListBox1Click(nullptr);
    Button2->SetCaption(DisconnectCaption);
    Button2->Tag = 1;
    Log->AddLine(LineConnected);
    ListBox1->setFocus();
}

void TForm1::DisconnectFromGameFile() {
    Log->AddLine(LineDisconnecting);
    const CloseResult closed = Connection.DisconnectGameFile();
    if (!closed.Ok) {
        Log->AddLine(LineCloseFailed + Reason(closed.Error));
    }
    Button2->SetCaption(ConnectCaption);
    Button2->Tag = 0;
    ListBox1->Clear();
    Resource1Name->Clear();
    Log->AddLine(LineDisconnected);
}

void TForm1::ListBox1Click(QObject* /*Sender*/) {
    const int record = SelectedRecord();
    if (record < 0) {
        return;
    }
    const TextBlock& block = Connection.Blocks()[static_cast<std::size_t>(record)];
    Resource1Name->ReplaceText(DecodeBlock(block));
    Resource1MaxSize->SetCaption(std::to_string(block.Size - 1));
    CountBlockLength();
    if (FixBox->Checked()) {
        TSpeedButton* button = cbTranslit->ItemIndex() == 0 ? SpeedButton14 : SpeedButton1;
        button->Tag = 0;
        button->Tag = ~button->Tag;
        if (button == SpeedButton14) {
            SpeedButton14Click(button);
        } else {
            SpeedButton1Click(button);
        }
    }
}

void TForm1::Button13Click(QObject* /*Sender*/) {
    const std::string text = Resource1Name->Text();
    const int record = SelectedRecord();
    if (record < 0) {
        return;
    }
    StoreBlockText(text, Connection.Blocks()[static_cast<std::size_t>(record)]);
    ListBox1->setFocus();
    // After the last record the selection stays, and the record is shown from its new bytes.
    if (record + 1 < ListBox1->count()) {
        ListBox1->SetItemIndex(record + 1);
    }
    ListBox1Click(nullptr);
}

void TForm1::Button12Click(QObject* /*Sender*/) {
    if (Button2->Tag != 1) {
        return;
    }
    Log->AddLine(LineSaving);
    WindowSaveQuestions questions(UserPrompts, Connection.Path());
    const SaveResult saved = Connection.SaveAllBlocks(questions);
    if (!saved.BackupPath.empty()) {
        Log->AddLine(LineBackupMade + Reason(saved.BackupPath));
    }
    if (!saved.BackupExisting.empty()) {
        Log->AddLine(LineBackupExisting + Reason(saved.BackupExisting) + LineBackupNotNew);
    }
    const bool wentOn =
        saved.Failure != SaveFailure::BackupNoRoom && saved.Failure != SaveFailure::BackupDeclined;
    if (!saved.BackupError.empty() && wentOn) {
        Log->AddLine(LineBackupFailed + Reason(saved.BackupError) + LineBackupGoesOn);
    }
    if (!saved.UnreadRecords.empty() &&
        (saved.Ok || saved.Failure == SaveFailure::Write || saved.Failure == SaveFailure::Sync)) {
        Log->AddLine(LineUnreadKept + RecordRuns(saved.UnreadRecords) + LineUnreadKeptWhy);
    }
    Log->AddLine(saved.Ok ? LineSaved : SaveFailureLine(saved));
}

std::string TForm1::SaveFailureLine(const SaveResult& saved) const {
    switch (saved.Failure) {
        case SaveFailure::FileGone:
            return LineFileGone;
        case SaveFailure::ReplacedDeclined:
            return LineReplacedDeclined;
        case SaveFailure::ReplacedOpenFailed: {
            std::string reason = RefusalReason(saved.ReplacedRefusal, saved.Error);
            if (!reason.empty() && reason.back() == '.') {
                reason.pop_back();
            }
            return LineReplacedOpenFailed + reason + LineNothingWritten;
        }
        case SaveFailure::ChangedDeclined:
            return LineChangedDeclined + ChangesMade(saved.ChangedRecords, saved.FileShorter) +
                   LineNothingWritten;
        case SaveFailure::Check:
            return LineCheckFailed + Reason(saved.Error) + LineNothingWritten;
        case SaveFailure::Preflight:
            return LinePreflightFailed + Reason(saved.Error) + LineNothingWritten;
        case SaveFailure::BackupNoRoom:
            return LineBackupNoRoom + Reason(saved.Error) + LineNothingWritten;
        case SaveFailure::BackupDeclined:
            return LineBackupDeclined + Reason(saved.Error) + LineNothingWritten;
        case SaveFailure::OutOfMemory:
            return LineSaveOutOfMemory;
        case SaveFailure::Write: {
            std::string line =
                LineSaveRecordFailed + std::to_string(saved.FailedRecord) + ": " + Reason(saved.Error);
            if (saved.Restored) {
                return line + LineRestored;
            }
            if (saved.WrittenRecords.empty() && saved.PartlyWrittenRecords.empty()) {
                return line + LineNoneWritten;
            }
            std::vector<int> notWritten;
            for (int record = 0; record < Connection.BlockCount(); ++record) {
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
            bool first = true;
            for (const auto& [records, words] : parts) {
                if (!records->empty()) {
                    line += (first ? ". " + LineFirst.at(*words) : ", " + *words) + RecordRuns(*records);
                    first = false;
                }
            }
            return line + ".";
        }
        case SaveFailure::Sync:
            return LineSyncFailed + Reason(saved.Error) + LineSyncWritten;
        case SaveFailure::None:
        case SaveFailure::NotConnected:
            break;
    }
    return LineSaveFailed + Reason(saved.Error);
}

void TForm1::PressTranslitButton(TSpeedButton* button, const Layout& layout, const std::string& toEngCaption,
                                 const std::string& toRusCaption) {
    const std::string text = Resource1Name->Text();
    button->Tag = ~button->Tag;
    button->SetCaption(button->Tag == 0 ? toEngCaption : toRusCaption);
    const TranslitDirection direction =
        button->Tag == 0 ? TranslitDirection::EngToRus : TranslitDirection::RusToEng;
    Resource1Name->SetText(Transliterate(text, layout, direction));
}

void TForm1::SpeedButton14Click(QObject* /*Sender*/) {
    PressTranslitButton(SpeedButton14, NewLayout, RusToEngCaption, EngToRusCaption);
}

void TForm1::SpeedButton1Click(QObject* /*Sender*/) {
    PressTranslitButton(SpeedButton1, OldLayout, OldRusToEngCaption, OldEngToRusCaption);
}

void TForm1::Resource1NameChange(QObject* /*Sender*/) {
    CountBlockLength();
}

void TForm1::CountBlockLength() {
    const std::string text = Resource1Name->Text();
    const int record = SelectedRecord();
    const std::uint32_t length = EncodedLength(text);
    Resource1Size->SetCaption(std::to_string(length));
    bool tooLong = false;
    if (record >= 0) {
        tooLong = length > Connection.Blocks()[static_cast<std::size_t>(record)].Size - 1;
    }
    Resource1Size->SetFontColor(tooLong ? TColor::clRed : TColor::clBlack);
}

void TForm1::FormShow(QObject* /*Sender*/) {
    SetWindowState(TWindowState::wsMaximized);
}

void TForm1::FixBoxClick(QObject* /*Sender*/) {
    if (Button2->Tag == 1) {
        ListBox1Click(nullptr);
        ListBox1->setFocus();
    }
}

void TForm1::cbTranslitChange(QObject* /*Sender*/) {
    FixBoxClick(nullptr);
}

void TForm1::FormClose(QObject* /*Sender*/, TCloseAction& /*Action*/) {
    if (Button2->Tag == 1) {
        Button2Click(nullptr);
    }
}

void TForm1::Resource1NameDblClick(QObject* /*Sender*/) {
    Resource1Name->selectAll();
}

}  // namespace glyphary
