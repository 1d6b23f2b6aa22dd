// SPDX-License-Identifier: GPL-3.0-or-later
// Unit Main: builds the main window and binds its events to the connection, the notation and the layouts.
#include "main.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include "find_and_go_to.h"
#include "notation.h"
#include "outcomes.h"
#include "record_marks.h"
#include "scoped_flag.h"
#include "spelling_in_editor.h"
#include "store_findings.h"

#include "glyphary-32.xpm"

namespace glyphary {

// Lays out the main window and carries a game file's records through it: connect, pick, edit,
// store in memory, save to disk. Button2's Tag tells the state, 0 for disconnected and 1 for
// connected, and both the commands and the hooks given to FindAndGoTo go by it. ListBox1Click()
// and TakeRecordBack() end in ShowBlock(), which decodes a block into the editor, counts its
// length and, with FixBox checked, turns it into Russian letters. Button13Click() puts the
// editor's text into the connection's blocks, and Button12Click() writes those blocks out.
// EditorInRussian follows the letters on show, so that spelling is checked in Russian text alone.
TForm1* Form1 = nullptr;
const std::string TitleA = "TES: Arena. {A.EXE} Glyphary";
const std::string TitleAcd = "TES: Arena. {ACD.EXE} Glyphary";

namespace {

const std::string ConnectCaption = Ansi(u"Подключиться к EXE-файлу");
const std::string DisconnectCaption = Ansi(u"Отключиться от EXE-файла");
const std::string RusToEngCaption = "Rus -> Eng";
const std::string EngToRusCaption = "Eng -> Rus";
const std::string OldRusToEngCaption = "OldRus -> OldEng";
const std::string OldEngToRusCaption = "OldEng -> OldRus";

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
    // The form is the connection's context, so Qt drops the connection when the form goes.
    // RunHandler stands between the signal and the method, so a failing handler is dealt with
    // there and not in Qt's event loop.
    QObject::connect(source, event, form,
                     [form, source, handler] { RunHandler([&] { (form->*handler)(source); }); });
}

}  // namespace

// Controls come before whatever takes a reference to them: the list before Marks, the editor
// before Spelling. Events are bound once the whole window stands, as the handlers use controls
// from all over it.
TForm1::TForm1(Prompts& prompts, QWidget* owner) : TForm(owner), UserPrompts(prompts) {
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));

    const QFont courier = CourierBoldFont();
    // The rectangles below tile the designed 643 by 477. Down the window, 49 for the panel, 3 for
    // the divider, 336 for the middle and 89 for the log make 477; across the middle, 200, 338 and
    // 105 make 643.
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
    Marks = std::make_unique<RecordMarks>(*ListBox1, Connection);
    // The second hook looks for the backup by the connected file's path with ".bak" added, on each
    // call, so a backup made during the session is found.
    new TakeBackMenu(*ListBox1, {[this] { return SelectedRecord() >= 0; },
                                 [this] { return QFileInfo::exists(PathOfCore(Connection.Path() + ".bak")); },
                                 [this](TakeBackSource source) { TakeRecordBack(source); }});

    Panel4 = Spoken(Named(new TPanel(this, TPanel::Border::bsSingle, TPanel::Bevel::bvRaised), "Panel4"),
                    u"Панель инструментов");
    formLayout->AddControl(Panel4, TAlign::alRight, QRect(538, 52, 105, 336));
    // Positions in this layout are counted inside the panel, whose designed inner size is 4 less
    // each way than its outer 105 by 336.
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
        // palette() gives the widget's palette for reading only, so a copy is changed and set
        // back.
        QPalette palette = Resource1Name->palette();
        palette.setColor(QPalette::Text, ColorOf(TColor::clWindowText));
        Resource1Name->setPalette(palette);
    }
    formLayout->AddControl(Resource1Name, TAlign::alClient, QRect(200, 52, 338, 336));
    Spelling = new SpellingInEditor(
        *Resource1Name, {.ShowsRussian = [this] { return EditorInRussian; },
                         .AddLogLine = [this](const std::string& line) { Log->AddLine(line); },
                         .OpenSpeller = [](std::string& problem) { return OpenRussianDictionary(problem); }});

    SpeedButton1 = Named(new TSpeedButton(Panel4), "SpeedButton1");
    SpeedButton1->SetCaption(OldRusToEngCaption);
    SpeedButton1->SetHint(translitHint);
    toolLayout->AddControl(SpeedButton1, TAlign::alNone, QRect(3, 225, 95, 25), bottom);

    // Qt names a pick-only list on Linux by its shown item and this name elsewhere.
    cbTranslit = Spoken(Named(new TComboBox(Panel1, ItemHeight), "cbTranslit"), u"Раскладка");
    cbTranslit->setGeometry(228, 21, 189, 21);
    // The order matters: elsewhere index 0 is read as NewLayout with SpeedButton14, and index 1 as
    // OldLayout with SpeedButton1.
    cbTranslit->AddItem(Ansi(u"Новая раскладка"));
    cbTranslit->AddItem(Ansi(u"Старая раскладка"));

    // Each call places the second control right after the first, so the chain is built from its
    // beginning.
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

    // The window may be built without a TApplication, so the title is set there only when one
    // exists.
    if (TApplication* application = Application()) {
        application->SetTitle(TitleA);
    }
    SetCaption(TitleA);
    // The signal bound above, activated, is raised by the user's choice and not by setting the
    // index, so no handler runs here.
    cbTranslit->SetItemIndex(0);
    Button2->setFocus();
    // Ctrl+F, F3, Shift+F3 and Ctrl+G, and their dialogs; a child of the window.
    new FindAndGoTo(*this, Connection,
                    {.Connected = [this] { return Button2->Tag == 1; },
                     .DisplayLayout = [this]() -> const Layout* {
                         // This has to agree with ShowBlock(), which picks the letters by the same
                         // two controls; otherwise a search would run over other letters than the
                         // editor shows.
                         if (!FixBox->Checked()) {
                             return nullptr;
                         }
                         return cbTranslit->ItemIndex() == 0 ? &NewLayout : &OldLayout;
                     },
                     .SelectedRow = [this] { return ListBox1->ItemIndex(); },
                     .EditorText = [this] { return Resource1Name->Text(); },
                     .EditorSelection = [this] { return Resource1Name->SelectionInText(); },
                     .SelectInEditor = [this](std::size_t start,
                                              std::size_t end) { Resource1Name->SelectInText(start, end); },
                     .SelectRecord =
                         [this](int record) {
                             ListBox1->SetItemIndex(record);
                             ListBox1Click(nullptr);
                         },
                     .FocusList = [this] { ListBox1->setFocus(); },
                     .AddLogLine = [this](const std::string& line) { Log->AddLine(line); }});
}

TForm1::~TForm1() {
    // A later form may have taken the global pointer over, and that one must stay.
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

int TForm1::SelectedRecord() const {
    const int row = ListBox1->ItemIndex();
    // The row is held against the connection's count as well as the list, so a result of 0 or more
    // can index Blocks() directly. Callers treat -1 as nothing selected.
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
    if (OpenDialog->Execute()) {
        ConnectToChosenFile();
    }
}

void TForm1::ConnectToGameFile(const QString& path) {
    // While a file is connected the call is ignored; the present file has to be disconnected
    // first.
    if (Button2->Tag == 0) {
        OpenDialog->Choose(path);
        ConnectToChosenFile();
    }
}

void TForm1::ConnectToChosenFile() {
    Log->AddLine(LineConnecting);
    const std::string path = CorePath(OpenDialog->Settings.FileName);
    const ConnectResult result = Connection.ConnectGameFile(path);
    // A failure returns before the list, titles or Tag are touched, so the window stays
    // disconnected and another file can be tried.
    if (!result.Ok) {
        Log->AddLine(OpenFailedLine(result));
        return;
    }
    ListBox1->Clear();
    Log->AddLine(LineReading);
    const std::string& title = result.Edition == GameEdition::EditionAcd ? TitleAcd : TitleA;
    if (TApplication* application = Application()) {
        application->SetTitle(title);
    }
    SetCaption(title);
    // Rows are added in record order to an emptied list, so a row's index is its record number.
    // The rest of the window relies on this.
    for (int record = 0; record < Connection.BlockCount(); ++record) {
        ListBox1->AddItem(Connection.BlockLabel(static_cast<std::size_t>(record)));
    }
    Marks->Connected();
    Log->AddLine(RecordsReadLine(Connection.BlockCount()));
    for (const std::string& line : ConnectWarningLines(result)) {
        Log->AddLine(line);
    }
    ListBox1->SetItemIndex(0);
    // Setting the row from code does not stand in for a click, so the handler is called by hand to
    // show the first record.
    ListBox1Click(nullptr);
    Button2->SetCaption(DisconnectCaption);
    // The Tag is set after the records are listed and the first is shown, so the commands that ask
    // for a connection find a filled list.
    Button2->Tag = 1;
    Log->AddLine(LineConnected);
    ListBox1->setFocus();
}

void TForm1::DisconnectFromGameFile() {
    Log->AddLine(LineDisconnecting);
    // Marks is told of the disconnection in either case; only its lines are left out of the log
    // while the window is closing.
    for (const std::string& line : Marks->Disconnecting()) {
        if (!WindowClosing) {
            Log->AddLine(line);
        }
    }
    for (const std::string& line : CloseLines(Connection.DisconnectGameFile())) {
        Log->AddLine(line);
    }
    Button2->SetCaption(ConnectCaption);
    Button2->Tag = 0;
    ListBox1->Clear();
    // Checking is switched off before the editor is emptied, and the skipped words are forgotten
    // with the file they were skipped in.
    ShowEditorLetters(false);
    Resource1Name->Clear();
    Spelling->ForgetSkipped();
    Log->AddLine(LineDisconnected);
}

void TForm1::ListBox1Click(QObject* /*Sender*/) {
    const int record = SelectedRecord();
    if (record < 0) {
        return;
    }
    // The block comes from the connection's memory, so stored changes are shown even before they
    // are saved, while unstored edits in the editor are replaced.
    ShowBlock(Connection.Blocks()[static_cast<std::size_t>(record)]);
}

void TForm1::ShowBlock(const TextBlock& block) {
    // The decoded text is in the game's codes at first, so the spelling check has to be off before
    // it arrives.
    ShowEditorLetters(false);
    Resource1Name->ReplaceText(DecodeBlock(block));
    // One byte of the block is not open to text: a block of 40 allows a length of 39.
    // CountBlockLength() uses the same limit.
    Resource1MaxSize->SetCaption(std::to_string(block.Size - 1));
    CountBlockLength();
    if (FixBox->Checked()) {
        TSpeedButton* button = cbTranslit->ItemIndex() == 0 ? SpeedButton14 : SpeedButton1;
        // Pressing the button flips its Tag, and a Tag of 0 after the flip means showing Russian
        // letters. Presetting ~0, which is -1, makes the press below end at 0, whatever the user
        // last did with the button.
        button->Tag = 0;
        button->Tag = ~button->Tag;
        if (button == SpeedButton14) {
            SpeedButton14Click(button);
        } else {
            SpeedButton1Click(button);
        }
    }
}

void TForm1::TakeRecordBack(TakeBackSource source) {
    const int record = SelectedRecord();
    if (record < 0) {
        return;
    }
    BlockBuffer bytes;
    const auto row = static_cast<std::size_t>(record);
    const RecordReadResult read = source == TakeBackSource::File ? Connection.ReadRecordOnDisk(row, bytes)
                                                                 : Connection.ReadRecordOfBackup(row, bytes);
    // The bytes go to the editor and not into the connection's blocks, so the record changes only
    // if the user then stores it. A failed read leaves the editor as it was, and the log line
    // tells of either outcome.
    if (read.Ok) {
        ShowBlock(bytes);
    }
    Log->AddLine(TakeBackLine(source, record, read, Connection.Path()));
}

void TForm1::Button13Click(QObject* /*Sender*/) {
    // The text is taken before the selection moves on, since showing the next record replaces it.
    const std::string text = Resource1Name->Text();
    const int record = SelectedRecord();
    if (record < 0) {
        return;
    }
    const auto row = static_cast<std::size_t>(record);
    // The store itself is never refused; what the game will not show as meant is only said.
    for (const std::string& line : StoreFindingLines(record, text, Connection.BlockOnDisk(row),
                                                     cbTranslit->ItemIndex() == 1, StoreSpeller)) {
        Log->AddLine(line);
    }
    // This changes the block in memory; the file waits for Button12Click(). The findings above are
    // gathered first, while the record on disk can still be compared with the new text.
    Connection.StoreRecordText(row, text);
    Marks->Stored(record);
    ListBox1->setFocus();
    // After the last record the selection stays, and the record is shown from its new bytes.
    if (record + 1 < ListBox1->count()) {
        ListBox1->SetItemIndex(record + 1);
    }
    // Run in both cases, so the editor shows what the block now holds. With 10 rows, storing
    // record 8 shows record 9, and storing record 9 shows 9 again.
    ListBox1Click(nullptr);
}

void TForm1::Button12Click(QObject* /*Sender*/) {
    if (Button2->Tag != 1) {
        return;
    }
    Log->AddLine(LineSaving);
    // The save asks the user through this object while it runs. It covers the blocks in memory, so
    // text still being edited and not stored is not written.
    WindowSaveQuestions questions(UserPrompts, Connection.Path());
    const SaveResult saved = Connection.SaveAllBlocks(questions);
    // The marks are brought up to date from the result itself, which may be a failure or a refusal
    // as well as a success.
    Marks->Saved(saved);
    for (const std::string& line : SaveLines(saved, Connection.BlockCount())) {
        Log->AddLine(line);
    }
}

void TForm1::PressTranslitButton(TSpeedButton* button, const Layout& layout, const std::string& toEngCaption,
                                 const std::string& toRusCaption) {
    const std::string text = Resource1Name->Text();
    // The Tag swaps between 0 and -1, and the caption names the next press. Going from -1 to 0,
    // SpeedButton14 turns the codes into Russian and then reads "Rus -> Eng"; the press after that
    // goes back and reads "Eng -> Rus".
    button->Tag = ~button->Tag;
    button->SetCaption(button->Tag == 0 ? toEngCaption : toRusCaption);
    const TranslitDirection direction =
        button->Tag == 0 ? TranslitDirection::EngToRus : TranslitDirection::RusToEng;
    // Checking stops before the game's codes are shown and starts once Russian letters are, so that
    // no word is looked up in the other letters.
    const bool russian = direction == TranslitDirection::EngToRus;
    if (!russian) {
        ShowEditorLetters(false);
    }
    Resource1Name->SetText(Transliterate(text, layout, direction));
    if (russian) {
        ShowEditorLetters(true);
    }
}

void TForm1::ShowEditorLetters(bool russian) {
    // The flag is set before Spelling is told, because Spelling learns the letters by asking for
    // this flag.
    EditorInRussian = russian;
    Spelling->ShownLettersChanged();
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
    // The length is that of the encoded text, which is what has to fit the block, and not the
    // number of characters in the editor.
    const std::uint32_t length = EncodedLength(text);
    Resource1Size->SetCaption(std::to_string(length));
    bool tooLong = false;
    if (record >= 0) {
        // For a block of 40, a length of 39 stays black and 40 turns red. The colour is a warning
        // and does not stop a store. With no record selected there is no limit, and the number is
        // black.
        tooLong = length > Connection.Blocks()[static_cast<std::size_t>(record)].Size - 1;
    }
    Resource1Size->SetFontColor(tooLong ? TColor::clRed : TColor::clBlack);
}

void TForm1::FormShow(QObject* /*Sender*/) {
    SetWindowState(TWindowState::wsMaximized);
}

void TForm1::FixBoxClick(QObject* /*Sender*/) {
    if (Button2->Tag == 1) {
        // The record is shown afresh from its stored block in the newly chosen letters, so edits
        // not yet stored are lost here.
        ListBox1Click(nullptr);
        ListBox1->setFocus();
    }
}

void TForm1::cbTranslitChange(QObject* /*Sender*/) {
    // A change of layout needs the same redisplay, with the same loss of unstored edits. With
    // FixBox unchecked the text comes back in the game's codes.
    FixBoxClick(nullptr);
}

void TForm1::FormClose(QObject* /*Sender*/, TCloseAction& /*Action*/) {
    if (Button2->Tag == 1) {
        // The flag holds while this block runs, and DisconnectFromGameFile() reads it. The Tag is
        // 1 here, so the click below disconnects.
        const ScopedFlag closing(WindowClosing);
        Button2Click(nullptr);
    }
}

void TForm1::Resource1NameDblClick(QObject* /*Sender*/) {
    Resource1Name->selectAll();
}

}  // namespace glyphary
