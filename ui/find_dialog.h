// SPDX-License-Identifier: GPL-3.0-or-later
// The two small dialogs of moving through the records: find a text, go to a record by number.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glyphary {

// The find dialog. It stays open beside the window (the window goes on taking input), asks for the
// next or previous match by its buttons and Enter, and shows the outcome of each. The window's keys
// (F3, Shift+F3 and the rest) work in it too.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner);

    QString FindText() const;
    bool MatchCase() const;
    // The outcome of the last search, read out to a screen reader as well.
    void SetStatus(const QString& status);
    QString Status() const;
    // Shows the dialog (again) and puts the focus on the search text, all of it selected.
    void ShowAndFocus();

    QLineEdit* TextEdit;
    QCheckBox* MatchCaseBox;
    QPushButton* NextButton;
    QPushButton* PreviousButton;
    QPushButton* CloseButton;
    QLabel* StatusLabel;

signals:
    void FindNext();
    void FindPrevious();
};

// The go-to dialog: a record number, refused in the dialog when no record has it. Modal over the
// window, but opened without waiting, so that the window's event loop goes on.
class TGoToDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGoToDialog(QWidget* owner);

    // Opens the dialog for records 0 to count - 1, proposing `current`.
    void Ask(int count, int current);
    // The record asked for, once the dialog is accepted.
    int Chosen() const { return ChosenRecord; }
    QString Status() const;

    QLineEdit* NumberEdit;
    QLabel* RangeLabel;
    QLabel* StatusLabel;
    QPushButton* GoButton;
    QPushButton* CancelButton;

private:
    void TryGo();

    int Count = 0;
    int ChosenRecord = -1;
};

}  // namespace glyphary
