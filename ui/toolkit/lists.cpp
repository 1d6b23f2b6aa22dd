// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that pick from rows: rows of a fixed height, events raised for the user's picks alone.
#include "lists.h"

#include <QStyledItemDelegate>

#include "look.h"
#include "scoped_flag.h"
#include "text_crossing.h"

namespace glyphary {

namespace {

// Rows of a fixed height, whatever the font asks for, each on one line: a control character of a
// row (a label holds its block's bytes raw, CR and LF included) is drawn as its visible picture.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), Height(height) {}

    QString displayText(const QVariant& value, const QLocale& /*locale*/) const override {
        QString text = value.toString();
        for (QChar& ch : text) {
            if (ch.unicode() < 0x20) {
                ch = QChar(static_cast<char16_t>(0x2400 + ch.unicode()));
            }
        }
        return text;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(Height);
        return size;
    }

private:
    int Height;
};

}  // namespace

TComboBox::TComboBox(QWidget* parent, int itemHeight) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new FixedHeightDelegate(this, itemHeight));
}

void TComboBox::AddItem(const std::string& text) {
    addItem(Cp1251ToQString(text));
}

void TComboBox::SetItemIndex(int index) {
    // Only `activated` stands for the change event, and code never raises it.
    setCurrentIndex(index);
}

TListBox::TListBox(QWidget* parent, int itemHeight) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this, itemHeight));
    // A label wider than the list is cut at its edge: no ellipsis, and no horizontal scroll bar that
    // would cover the last row.
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetBackground(this, QPalette::Base, TColor::clMenu);
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!CodeChanging) {
            emit Click();
        }
    });
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // The current row is the selected record: Ctrl+click or Ctrl+Space would leave it current but
    // shown as not selected, and "Store block..." would write into a record that looks unselected.
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (flags.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return flags;
}

void TListBox::AddItem(const std::string& text) {
    const ScopedFlag quiet(CodeChanging);
    addItem(Cp1251ToQString(text));
}

void TListBox::Clear() {
    const ScopedFlag quiet(CodeChanging);
    clear();
}

void TListBox::SetItemIndex(int index) {
    const ScopedFlag quiet(CodeChanging);
    setCurrentRow(index);
}

}  // namespace glyphary
