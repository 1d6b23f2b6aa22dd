// SPDX-License-Identifier: GPL-3.0-or-later
// What the window asks of the user, so that tests can answer in its place.
#pragma once

#include <optional>

#include <QString>

class QWidget;

namespace glyphary {

// The width a frame needs to show `window`'s title whole beside its buttons: the title as the window
// system gets it (the application's display name after the window's own title), in bold, as window
// managers draw it, and room for an icon and three buttons. A dialog at least this wide keeps its
// title from being cut.
int TitleBarWidth(const QWidget& window);

// What the file dialog is asked with.
struct OpenDialogSettings {
    QString Filter;      // "description|pattern"
    QString DefaultExt;  // added to a name typed without an extension
    QString FileName;    // proposed name; after a choice, the chosen file's full path
    QString InitialDir;  // "." is the current folder at the time the dialog runs
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // The full path of the chosen file, or nullopt when the user cancels.
    virtual std::optional<QString> ChooseGameFile(const OpenDialogSettings& settings) = 0;
    // The error box: `message` under `caption`, an error icon, one OK button.
    virtual void ShowError(const QString& caption, const QString& message) = 0;
    // A question box: `question` under `caption`, the buttons Yes and No, No the default. True for Yes.
    virtual bool AskYesNo(const QString& caption, const QString& question) = 0;
};

// The file dialog as the window uses it: its settings kept from one run to the next, asked through
// `prompts`.
class TOpenDialog {
public:
    explicit TOpenDialog(Prompts& prompts) : Asker(prompts) {}

    // Asks for a file; true with Settings.FileName holding the full path, false when cancelled.
    // A confirmed choice also makes the chosen file's folder the current folder.
    bool Execute();
    // Takes `path` as the dialog's choice, as Execute does with a confirmed one: Settings.FileName
    // holds its full path and its folder becomes the current folder.
    void Choose(const QString& path);

    OpenDialogSettings Settings;

private:
    Prompts& Asker;
};

// The real dialogs, modal over the active window.
class DialogPrompts : public Prompts {
public:
    std::optional<QString> ChooseGameFile(const OpenDialogSettings& settings) override;
    void ShowError(const QString& caption, const QString& message) override;
    bool AskYesNo(const QString& caption, const QString& question) override;
};

}  // namespace glyphary
