// SPDX-License-Identifier: GPL-3.0-or-later
// The find and go-to dialogs: their controls, names for screen readers, and the go-to refusal.
#include "find_dialog.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "prompts.h"

namespace glyphary {

namespace {

// Builds the two dialogs and keeps their rules, leaving the searching and moving to whoever
// listens to their signals. The find dialog turns its buttons into FindNext and FindPrevious and
// is handed the outcome back through SetStatus(). The go-to dialog is started by Ask(), checks the
// number in TryGo(), and is accepted only with a record inside the range, which Chosen() then
// gives. Both are widened for their title before they are shown, and both hide on closing, so they
// can be opened again with the same controls.
template <typename Control>
Control* Named(Control* control, const char* name, const QString& spoken) {
    control->setObjectName(QString::fromLatin1(name));
    control->setAccessibleName(spoken);
    return control;
}

QLabel* StatusLine(QWidget* owner, const char* name) {
    auto* label = Named(new QLabel(owner), name, QStringLiteral("Итог"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Widens `dialog` through `row`, which spans it, until its frame shows the whole title, and to `least`
// at any rate. The title ends in the application's name, which follows the connected file, so this
// runs at each opening.
void RoomForTitle(QDialog& dialog, QWidget& row, int least) {
    // The row lies inside the layout's margins, so they come off the width the title needs. A
    // title bar of 300 with margins of 9 on each side gives the row 282, unless `least` is more.
    const QMargins margins = dialog.layout()->contentsMargins();
    row.setMinimumWidth(std::max(least, TitleBarWidth(dialog) - margins.left() - margins.right()));
}

}  // namespace

TFindDialog::TFindDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Поиск"));
    setAccessibleName(windowTitle());
    setModal(false);

    TextEdit = Named(new QLineEdit(this), "FindText", QStringLiteral("Текст для поиска"));
    MatchCaseBox = Named(new QCheckBox(QStringLiteral("&Учитывать регистр"), this), "MatchCase",
                         QStringLiteral("Учитывать регистр"));
    NextButton = Named(new QPushButton(QStringLiteral("Найти &далее"), this), "FindNext",
                       QStringLiteral("Найти далее"));
    PreviousButton = Named(new QPushButton(QStringLiteral("Найти &ранее"), this), "FindPrevious",
                           QStringLiteral("Найти ранее"));
    CloseButton =
        Named(new QPushButton(QStringLiteral("Закрыть"), this), "CloseFind", QStringLiteral("Закрыть"));
    StatusLabel = StatusLine(this, "FindStatus");
    // Enter in the search text presses the default button, so it looks for the next match.
    NextButton->setDefault(true);
    NextButton->setAccessibleDescription(QStringLiteral("F3"));
    PreviousButton->setAccessibleDescription(QStringLiteral("Shift+F3"));

    auto* label = new QLabel(QStringLiteral("&Найти:"), this);
    label->setBuddy(TextEdit);
    auto* fields = new QFormLayout;
    fields->addRow(label, TextEdit);
    fields->addRow(QString(), MatchCaseBox);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(NextButton);
    buttons->addWidget(PreviousButton);
    buttons->addWidget(CloseButton);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top);
    whole->addWidget(StatusLabel);
    // A small dialog of a fixed size: nothing in it grows.
    whole->setSizeConstraint(QLayout::SetFixedSize);
    TextEdit->setMinimumWidth(220);
    // Room for two lines is held from the start, so that a status of one or two lines does not
    // change the dialog's height.
    StatusLabel->setMinimumHeight(StatusLabel->fontMetrics().lineSpacing() * 2);

    // The buttons are off while there is no text. The F3 keys do not pass through them, so the
    // receiver of a search has to deal with an empty text itself.
    const auto searchable = [this] {
        const bool any = !TextEdit->text().isEmpty();
        NextButton->setEnabled(any);
        PreviousButton->setEnabled(any);
    };
    // textChanged comes only with a change, so the empty starting text needs this first call.
    searchable();
    connect(TextEdit, &QLineEdit::textChanged, this, searchable);
    connect(NextButton, &QPushButton::clicked, this, &TFindDialog::FindNext);
    connect(PreviousButton, &QPushButton::clicked, this, &TFindDialog::FindPrevious);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const {
    return TextEdit->text();
}

bool TFindDialog::MatchCase() const {
    return MatchCaseBox->isChecked();
}

void TFindDialog::SetStatus(const QString& status) {
    StatusLabel->setText(status);
    // The label's accessible name stays the same, so the changing text is given to screen readers
    // as its description.
    StatusLabel->setAccessibleDescription(status);
}

QString TFindDialog::Status() const {
    return StatusLabel->text();
}

void TFindDialog::ShowAndFocus() {
    // The width is set before show(), so the dialog appears at its final size.
    RoomForTitle(*this, *StatusLabel, 0);
    show();
    raise();
    // show() alone would leave a dialog that is already open behind or without the keyboard, hence
    // raising and activating it too.
    activateWindow();
    TextEdit->setFocus();
    TextEdit->selectAll();
}

TGoToDialog::TGoToDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(QStringLiteral("Переход к записи"));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::WindowModal);

    NumberEdit = Named(new QLineEdit(this), "RecordNumber", QStringLiteral("Номер записи"));
    RangeLabel = new QLabel(this);
    RangeLabel->setBuddy(NumberEdit);
    StatusLabel = StatusLine(this, "GoToStatus");
    auto* box = new QDialogButtonBox(this);
    GoButton = Named(box->addButton(QStringLiteral("Перейти"), QDialogButtonBox::AcceptRole), "GoTo",
                     QStringLiteral("Перейти"));
    CancelButton = Named(box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole), "CancelGoTo",
                         QStringLiteral("Отмена"));
    // Enter in the number field goes through TryGo() as a click on the button does.
    GoButton->setDefault(true);

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(RangeLabel);
    whole->addWidget(NumberEdit);
    whole->addWidget(StatusLabel);
    whole->addWidget(box);
    whole->setSizeConstraint(QLayout::SetFixedSize);

    // The button box would accept at once; the number is checked first.
    connect(GoButton, &QPushButton::clicked, this, &TGoToDialog::TryGo);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TGoToDialog::Ask(int count, int current) {
    Count = count;
    // The same dialog serves each opening, so the last choice, number and refusal are cleared or
    // replaced here. With a count of 10 the label says 0 to 9, and a `current` of -1 leaves the
    // field empty.
    ChosenRecord = -1;
    RangeLabel->setText(QStringLiteral("&Номер записи (от 0 до %1):").arg(count - 1));
    NumberEdit->setText(current >= 0 ? QString::number(current) : QString());
    StatusLabel->clear();
    StatusLabel->setAccessibleDescription(QString());
    RoomForTitle(*this, *StatusLabel, 260);
    // open() returns at once; the answer comes later, by the accepted signal.
    open();
    NumberEdit->setFocus();
    NumberEdit->selectAll();
}

QString TGoToDialog::Status() const {
    return StatusLabel->text();
}

void TGoToDialog::TryGo() {
    const QString typed = NumberEdit->text().trimmed();
    bool number = false;
    // Text that is no whole number, an empty field and a value too large for an int all leave
    // `number` false. With a Count of 10, " 7 " is taken as 7, "12" is refused as a record that
    // does not exist, and "12a" is answered by a request for a number.
    const int record = typed.toInt(&number);
    if (number && record >= 0 && record < Count) {
        // accept() raises its signal before it returns, and the listener reads Chosen() there, so
        // the record is set first.
        ChosenRecord = record;
        accept();
        return;
    }
    const QString range = QStringLiteral("номера записей от 0 до %1.").arg(Count - 1);
    const QString refusal = number ? QStringLiteral("Записи №%1 нет: ").arg(record) + range
                                   : QStringLiteral("Введите номер записи: ") + range;
    StatusLabel->setText(refusal);
    StatusLabel->setAccessibleDescription(refusal);
    // The dialog stays open with the refused text selected, so typing replaces it.
    NumberEdit->setFocus();
    NumberEdit->selectAll();
}

}  // namespace glyphary
