// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the window, the panels and the bevel.
#include "accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "form.h"
#include "panels.h"

namespace glyphary {

namespace {

// a box showing its caption, a number for the length boxes: the box is named by its accessible name
// (the label beside it), and its caption is readable as its text.
class PanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel) {}

    QAccessible::Role role() const override {
        return IsGroup() ? QAccessible::Pane : QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value ||
            (kind == QAccessible::Name && widget()->accessibleName().isEmpty())) {
            return Caption();
        }
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::TextInterface && !IsGroup()) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(kind);
    }

    // The caption can be read, not selected or edited.
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override {
        return Caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Caption().size()); }
    QRect characterRect(int /*offset*/) const override { return {}; }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    bool IsGroup() const {
        return widget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    }
    QString Caption() const { return static_cast<const TPanel*>(widget())->text(); }
};

// The window and the separator are plain widgets to the toolkit, which would report them as mere
// fillers; a screen reader has to know the window as a frame with its title, the bevel as a line.
QAccessibleInterface* ControlAccessible(const QString& /*className*/, QObject* object) {
    if (auto* form = dynamic_cast<TForm*>(object); form != nullptr && form->isWindow()) {
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    if (auto* bevel = dynamic_cast<TBevel*>(object)) {
        return new QAccessibleWidget(bevel, QAccessible::Separator);
    }
    if (auto* panel = dynamic_cast<TPanel*>(object)) {
        return new PanelAccessible(panel);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace glyphary
