// SPDX-License-Identifier: GPL-3.0-or-later
// Unit Main: the editor's one window TForm1, its controls and its event handlers.
#pragma once

#include <memory>
#include <string>

#include "connection.h"
#include "controls.h"
#include "layout.h"
#include "take_back.h"

namespace glyphary {

class TForm1;
class RecordMarks;
class SpellingInEditor;
class Speller;

// The one main window, set as soon as it is being built.
extern TForm1* Form1;
extern const std::string TitleA;
extern const std::string TitleAcd;

class TForm1 : public TForm {
    Q_OBJECT
public:
    // `prompts` answers the file dialog and the questions of a save; it must outlive the window.
    explicit TForm1(Prompts& prompts, QWidget* owner = nullptr);
    ~TForm1() override;

    TPanel* Panel1;
    TButton* Button2;
    TCheckBox* FixBox;
    TBevel* Bevel1;
    TMemo* Log;
    std::unique_ptr<TOpenDialog> OpenDialog;
    TListBox* ListBox1;
    TPanel* Panel4;
    TSpeedButton* SpeedButton14;
    TSpeedButton* Button13;
    TSpeedButton* Button12;
    TLabel* Label1;
    TLabel* Label2;
    TPanel* Resource1MaxSize;
    TPanel* Resource1Size;
    TMemo* Resource1Name;
    TSpeedButton* SpeedButton1;
    TComboBox* cbTranslit;

    void Button2Click(QObject* Sender);
    void ListBox1Click(QObject* Sender);
    void Button13Click(QObject* Sender);
    void Button12Click(QObject* Sender);
    void SpeedButton14Click(QObject* Sender);
    void Resource1NameChange(QObject* Sender);
    void FormShow(QObject* Sender);
    void FixBoxClick(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void Resource1NameDblClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void cbTranslitChange(QObject* Sender);

    // What a store asks about the words of the text; null while the dictionary is not open yet or
    // missing, and then the store says nothing of spelling.
    const Speller* StoreSpeller = nullptr;

    // Connects to `path` as if the file dialog had chosen it: the same log lines and refusals, and the
    // next dialog starts in its folder. Does nothing while a file is connected.
    void ConnectToGameFile(const QString& path);

private:
    void CountBlockLength();
    // Shows `block`, the selected record's bytes: in the editor, its maximum length, the meter and the
    // display option, as selecting the record does.
    void ShowBlock(const TextBlock& block);
    // Puts the selected record's text as the file or its backup holds it into the editor.
    void TakeRecordBack(TakeBackSource source);
    void ConnectToGameFile();
    // Connects to the file the dialog holds as its choice.
    void ConnectToChosenFile();
    void DisconnectFromGameFile();
    // One press of a transliteration button: flips its direction, relabels it, converts the editor.
    void PressTranslitButton(TSpeedButton* button, const Layout& layout, const std::string& toEngCaption,
                             const std::string& toRusCaption);
    // Whether the editor holds Russian letters, which the speller checks, or the game's codes.
    void ShowEditorLetters(bool russian);
    // The record selected in ListBox1, or -1 when no loaded record is selected.
    int SelectedRecord() const;
    Prompts& UserPrompts;
    GameConnection Connection;
    std::unique_ptr<RecordMarks> Marks;
    SpellingInEditor* Spelling;    // the editor's child
    bool EditorInRussian = false;  // Russian letters, from the display option or a transliteration
    bool WindowClosing = false;    // a disconnect on closing: the log goes with the window
};

}  // namespace glyphary
