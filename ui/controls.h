// SPDX-License-Identifier: GPL-3.0-or-later
// The thin toolkit layer: window controls with the event rules and code page 1251 texts the form relies on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVector>
#include <QWidget>

#include "prompts.h"

namespace glyphary {

// --- Text crossing ---------------------------------------------------------------------------

// One character per byte; every byte, 0x98 and the control bytes included, comes back unchanged.
QString Cp1251ToQString(std::string_view bytes);

// One byte per character; a character the code page lacks becomes '?'.
std::string QStringToCp1251(const QString& text);

// `text` with every character the code page lacks replaced by '?'; line breaks stay.
QString KeepCp1251Characters(const QString& text);

// --- Colours and fonts -----------------------------------------------------------------------

enum class TColor { clBtnFace, clMenu, clWindowText, clBlack, clRed };

QColor ColorOf(TColor color);

// "MS Sans Serif", 11 pixels high, or the nearest sans serif face the system has.
QFont WindowFont();

// "Courier New", bold, 13 pixels high, or the nearest fixed-pitch face.
QFont CourierBoldFont();

// --- Placement -------------------------------------------------------------------------------

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akBottom = 8 };
using TAnchors = unsigned;

// Lays out a container's controls by their docking, in the order they were added within each
// side (top, bottom, left, right, then client); undocked controls keep their designed place, and
// those anchored at the bottom their designed distance to the bottom edge.
class TAlignLayout : public QLayout {
public:
    TAlignLayout(QWidget* container, QSize designedClient);
    ~TAlignLayout() override;

    void AddControl(QWidget* control, TAlign align, QRect designed, TAnchors anchors = akLeft | akTop);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placed {
        QLayoutItem* Item;
        TAlign Align;
        QRect Designed;
        TAnchors Anchors;
    };
    QVector<Placed> Controls;
    QSize DesignedClient;
};

// --- The window ------------------------------------------------------------------------------

enum class TWindowState { wsMaximized };
enum class TCloseAction { caNone, caHide };

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    void SetCaption(const std::string& text);
    void SetWindowState(TWindowState state);

signals:
    // The window goes from hidden to shown; not raised again when it is restored from an icon.
    void Show();
    // The user asks the window to close; an action of caNone keeps it open.
    void Close(glyphary::TCloseAction& action);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// A panel: optional sunken frame, optional raised bevel inside it, optional centred caption.
class TPanel : public QLabel {
public:
    enum class Border { bsNone, bsSingle };
    enum class Bevel { bvNone, bvRaised };

    TPanel(QWidget* parent, Border border, Bevel inner);

    void SetCaption(const std::string& text);
    void SetFontColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel Inner;
};

// A sunken line along the control's bottom edge.
class TBevel : public QWidget {
public:
    explicit TBevel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A fixed-size caption, centred.
class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, const std::string& caption);
};

class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent);
    void SetCaption(const std::string& text);

    std::int32_t Tag = 0;
};

// Acts on the mouse only: it never takes the focus and has no keyboard shortcut.
class TSpeedButton : public QToolButton {
public:
    explicit TSpeedButton(QWidget* parent);
    void SetCaption(const std::string& text);
    void SetHint(const std::string& text);

    std::int32_t Tag = 0;
};

class TCheckBox : public QCheckBox {
public:
    TCheckBox(QWidget* parent, const std::string& caption);
    bool Checked() const { return isChecked(); }
};

// A pick-only list; `activated` is its change event, raised for the user's picks alone.
class TComboBox : public QComboBox {
public:
    TComboBox(QWidget* parent, int itemHeight);
    void AddItem(const std::string& text);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
};

// A single-selection list. `Click` is raised when the user changes the selected row, never when
// code sets the row or clears the list.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    TListBox(QWidget* parent, int itemHeight);
    void AddItem(const std::string& text);
    void Clear();
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);

signals:
    void Click();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    bool CodeChanging = false;
};

// A multi-line text. Its text crosses as code page 1251 with CR LF line breaks. `Change` is raised
// for every edit by the user, for a text set from code only when it differs, never for Clear().
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);

    std::string Text() const;
    void SetText(const std::string& text);
    // Clear() followed by SetText(text), in one step: the document is never left empty in between,
    // so the editor lays out and repaints once.
    void ReplaceText(const std::string& text);
    void Clear();
    // Appends one line and scrolls to it.
    void AddLine(const std::string& line);

signals:
    void Change();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Sets the text, wrapping anywhere while it holds a very long unbroken run (a paste only ever
    // switches to that) and at word boundaries otherwise.
    void ShowPlainText(const QString& text);
    void SetWrapMode(QTextOption::WrapMode mode);

    bool CodeChanging = false;
};

// --- The file dialog -------------------------------------------------------------------------

class TOpenDialog {
public:
    explicit TOpenDialog(Prompts& prompts) : Asker(prompts) {}

    // Asks for a file; true with Settings.FileName holding the full path, false when cancelled.
    // A confirmed choice also makes the chosen file's folder the current folder.
    bool Execute();

    OpenDialogSettings Settings;

private:
    Prompts& Asker;
};

// --- The application -------------------------------------------------------------------------

// Shows an exception that escapes an event handler in the error box and lets the window go on.
class TApplication : public QApplication {
public:
    // `prompts` shows the error box; it must outlive the application object.
    TApplication(int& argc, char** argv, Prompts& prompts);

    bool notify(QObject* receiver, QEvent* event) override;

    // The title of the taskbar entry and the caption of the error box.
    void SetTitle(const std::string& text);
    const std::string& Title() const { return CurrentTitle; }

    Prompts& CurrentPrompts() const { return *ErrorPrompts; }
    // Puts `prompts` in the place of the current ones; it must outlive the application object or
    // be replaced again before it goes.
    void SetPrompts(Prompts& prompts) { ErrorPrompts = &prompts; }
    // Shows the exception being handled in the error box: its message, or "Неизвестная ошибка."
    // for one that is no std::exception. Only for use inside a catch block.
    void ShowCurrentException();

private:
    std::string CurrentTitle;
    Prompts* ErrorPrompts;
};

// The running application object, or nullptr when it is not a TApplication.
TApplication* Application();

// Runs an event handler. An exception that escapes it ends the handler and shows in the error box
// before it can unwind through the toolkit, which does not survive that cleanly; the result is then
// false.
bool RunHandler(const std::function<void()>& handler);

}  // namespace glyphary
