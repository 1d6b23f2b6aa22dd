// SPDX-License-Identifier: GPL-3.0-or-later
// The thin toolkit layer: event rules, placement and code page 1251 crossing over Qt widgets.
#include "controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QWindow>

#include <exception>
#include <string_view>

#include "cp1251.h"

namespace glyphary {

namespace {

// Sets a flag for the length of a code change, so that the change raises no event of ours.
class CodeChange {
public:
    explicit CodeChange(bool& flag) : Flag(flag), Saved(flag) { Flag = true; }
    ~CodeChange() { Flag = Saved; }
    CodeChange(const CodeChange&) = delete;
    CodeChange& operator=(const CodeChange&) = delete;

private:
    bool& Flag;
    bool Saved;
};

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

void SetBackground(QWidget* widget, QPalette::ColorRole role, TColor color) {
    QPalette palette = widget->palette();
    palette.setColor(role, ColorOf(color));
    widget->setPalette(palette);
}

// What a screen reader learns of a panel. One that holds controls groups them; one that holds none is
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

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

// --- Text crossing ---------------------------------------------------------------------------

QString Cp1251ToQString(std::string_view bytes) {
    return QString::fromStdU16String(Cp1251ToUtf16(bytes));
}

std::string QStringToCp1251(const QString& text) {
    return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
}

namespace {

// A caption set from code: nothing happens when the control already reads so.
template <typename Control>
void SetTextIfChanged(Control& control, const QString& text) {
    if (text != control.text()) {
        control.setText(text);
    }
}

}  // namespace

QString KeepCp1251Characters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += u'?';
            ++i;
        } else if (ch.isSurrogate()) {
            kept += u'?';
        } else if (ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator) {
            kept += ch;
        } else {
            kept += UnicodeToCp1251(ch.unicode()) == '?' ? QChar(u'?') : ch;
        }
    }
    return kept;
}

// --- Colours and fonts -----------------------------------------------------------------------

QColor ColorOf(TColor color) {
    switch (color) {
        case TColor::clBtnFace:
            return QApplication::palette().color(QPalette::Button);
        case TColor::clMenu:
            return QApplication::palette("QMenu").color(QPalette::Window);
        case TColor::clWindowText:
            return QApplication::palette().color(QPalette::WindowText);
        case TColor::clBlack:
            return Qt::black;
        case TColor::clRed:
            return Qt::red;
    }
    return Qt::black;
}

// The first of `families` that is installed, or the last one, which the system resolves by itself.
// Handing the font the whole list would make every missing family cost a search of the system's
// fonts each time the font is resolved, which doubled the window's start-up.
QString FirstInstalledFamily(const QStringList& families) {
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return families.back();
}

QFont WindowFont() {
    QFont font;
    // Faces of about the same width come first: the captions are laid out for this one.
    font.setFamily(FirstInstalledFamily({QStringLiteral("MS Sans Serif"),
                                         QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                         QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont CourierBoldFont() {
    QFont font;
    font.setFamily(FirstInstalledFamily({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")}));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(13);
    return font;
}

// --- Placement -------------------------------------------------------------------------------

TAlignLayout::TAlignLayout(QWidget* container, QSize designedClient)
    : QLayout(container), DesignedClient(designedClient) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout() {
    for (const Placed& placed : Controls) {
        delete placed.Item;
    }
}

void TAlignLayout::AddControl(QWidget* control, TAlign align, QRect designed, TAnchors anchors) {
    addChildWidget(control);
    control->setGeometry(designed.translated(contentsRect().topLeft()));
    Controls.push_back({new QWidgetItem(control), align, designed, anchors});
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item) {
    Controls.push_back({item, TAlign::alNone, {}, akLeft | akTop});
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < Controls.size() ? Controls[index].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= Controls.size()) {
        return nullptr;
    }
    QLayoutItem* item = Controls[index].Item;
    Controls.removeAt(index);
    return item;
}

int TAlignLayout::count() const {
    return static_cast<int>(Controls.size());
}

QSize TAlignLayout::sizeHint() const {
    return DesignedClient;
}

QSize TAlignLayout::minimumSize() const {
    return {0, 0};
}

void TAlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect free = rect;
    auto place = [](const Placed& placed, const QRect& where) {
        if (QWidget* widget = placed.Item->widget()) {
            widget->setGeometry(where);
        }
    };
    // Each side takes its controls in the order they were added, as the form builds them.
    for (TAlign side : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (const Placed& placed : Controls) {
            if (placed.Align != side) {
                continue;
            }
            const int width = placed.Designed.width();
            const int height = placed.Designed.height();
            switch (side) {
                case TAlign::alTop:
                    place(placed, QRect(free.left(), free.top(), free.width(), height));
                    free.setTop(free.top() + height);
                    break;
                case TAlign::alBottom:
                    place(placed, QRect(free.left(), free.bottom() + 1 - height, free.width(), height));
                    free.setBottom(free.bottom() - height);
                    break;
                case TAlign::alLeft:
                    place(placed, QRect(free.left(), free.top(), width, free.height()));
                    free.setLeft(free.left() + width);
                    break;
                case TAlign::alRight:
                    place(placed, QRect(free.right() + 1 - width, free.top(), width, free.height()));
                    free.setRight(free.right() - width);
                    break;
                case TAlign::alClient:
                    place(placed, free);
                    break;
                case TAlign::alNone:
                    break;
            }
        }
    }
    for (const Placed& placed : Controls) {
        if (placed.Align != TAlign::alNone) {
            continue;
        }
        const QRect& designed = placed.Designed;
        const int bottomGap = DesignedClient.height() - (designed.y() + designed.height());
        const int y =
            (placed.Anchors & akBottom) != 0 ? rect.height() - bottomGap - designed.height() : designed.y();
        place(placed, QRect(rect.x() + designed.x(), rect.y() + y, designed.width(), designed.height()));
    }
}

// --- The window ------------------------------------------------------------------------------

TForm::TForm(QWidget* parent) : QWidget(parent) {
    InstallAccessibleControls();
    setAutoFillBackground(true);
    SetBackground(this, QPalette::Window, TColor::clBtnFace);
    setFont(WindowFont());
}

void TForm::SetCaption(const std::string& text) {
    const QString caption = Cp1251ToQString(text);
    if (caption != windowTitle()) {
        setWindowTitle(caption);
    }
}

void TForm::SetWindowState(TWindowState state) {
    // Maximised is the one state the window is ever set to; a minimised window comes out of its icon.
    if (state == TWindowState::wsMaximized) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
}

namespace {

// Whether a window manager may read the size hints: the platforms named here draw their windows
// themselves, with nobody to read them, and their plug-ins warn at every attempt to pass them on.
bool PlatformUsesSizeHints() {
    static const QStringList withoutWindowManager = {QStringLiteral("offscreen"),   QStringLiteral("minimal"),
                                                     QStringLiteral("minimalegl"),  QStringLiteral("eglfs"),
                                                     QStringLiteral("linuxfb"),     QStringLiteral("vnc"),
                                                     QStringLiteral("vkkhrdisplay")};
    return !withoutWindowManager.contains(QGuiApplication::platformName());
}

}  // namespace

void TForm::showEvent(QShowEvent* event) {
    // The widget passes its base size and size increment on only when they are set after the
    // window exists; the window manager reads them as the sizes the border may be dragged to.
    if (QWindow* window = windowHandle();
        window != nullptr && sizeIncrement().width() > 0 && PlatformUsesSizeHints()) {
        window->setBaseSize(baseSize());
        window->setSizeIncrement(sizeIncrement());
    }
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring from an icon.
    if (!event->spontaneous()) {
        emit Show();
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    emit Close(action);
    if (action == TCloseAction::caNone) {
        event->ignore();
    } else {
        event->accept();
    }
}

TPanel::TPanel(QWidget* parent, Border border, Bevel inner) : QLabel(parent), Inner(inner) {
    setAlignment(Qt::AlignCenter);
    setFrameStyle(border == Border::bsSingle ? (QFrame::WinPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void TPanel::SetCaption(const std::string& text) {
    const QString old = this->text();
    SetTextIfChanged(*this, Cp1251ToQString(text));
    // A named box keeps its name when its number changes: tell a screen reader that its text did.
    if (old != this->text() && !accessibleName().isEmpty()) {
        QAccessibleTextUpdateEvent event(this, 0, old, this->text());
        QAccessible::updateAccessibility(&event);
    }
}

void TPanel::SetFontColor(TColor color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorOf(color));
    setPalette(palette);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (Inner != Bevel::bvRaised) {
        return;
    }
    QPainter painter(this);
    const QRect inside = contentsRect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(inside.topLeft(), inside.topRight());
    painter.drawLine(inside.topLeft(), inside.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(inside.bottomLeft(), inside.bottomRight());
    painter.drawLine(inside.topRight(), inside.bottomRight());
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {}

void TBevel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, width() - 1, bottom);
}

TLabel::TLabel(QWidget* parent, const std::string& caption) : QLabel(Cp1251ToQString(caption), parent) {
    setAlignment(Qt::AlignCenter);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Enter presses the focused button, as Space does.
    setAutoDefault(true);
}

void TButton::SetCaption(const std::string& text) {
    SetTextIfChanged(*this, Cp1251ToQString(text));
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCheckable(false);
}

void TSpeedButton::SetCaption(const std::string& text) {
    // A single '&' would give the button a keyboard shortcut.
    QString caption = Cp1251ToQString(text);
    caption.replace(u'&', QStringLiteral("&&"));
    SetTextIfChanged(*this, caption);
}

void TSpeedButton::SetHint(const std::string& text) {
    setToolTip(Cp1251ToQString(text));
    setAccessibleDescription(toolTip());
}

TCheckBox::TCheckBox(QWidget* parent, const std::string& caption)
    : QCheckBox(Cp1251ToQString(caption), parent) {}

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
    const CodeChange quiet(CodeChanging);
    addItem(Cp1251ToQString(text));
}

void TListBox::Clear() {
    const CodeChange quiet(CodeChanging);
    clear();
}

void TListBox::SetItemIndex(int index) {
    const CodeChange quiet(CodeChanging);
    setCurrentRow(index);
}

namespace {

// Runs longer than this wrap anywhere: word wrapping lays out an unbroken run again for every line it
// fills, which grows with the square of its length and freezes the editor for a pasted 1 MiB word.
// No block holds anywhere near this much text, so records always wrap at word boundaries.
constexpr qsizetype LongRun = 4096;

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar ch : text) {
        run = ch.isSpace() ? 0 : run + 1;
        if (run > LongRun) {
            return true;
        }
    }
    return false;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    SetBackground(this, QPalette::Base, TColor::clMenu);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!CodeChanging) {
            emit Change();
        }
    });
}

std::string TMemo::Text() const {
    // toPlainText() would turn the no-break space into a plain one; the raw text keeps every
    // character, with U+2029 between paragraphs and U+2028 for Shift+Enter.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return QStringToCp1251(text);
}

void TMemo::SetText(const std::string& text) {
    if (text == Text()) {
        return;
    }
    {
        const CodeChange quiet(CodeChanging);
        ShowPlainText(Cp1251ToQString(text));
    }
    emit Change();
}

void TMemo::ReplaceText(const std::string& text) {
    {
        const CodeChange quiet(CodeChanging);
        ShowPlainText(Cp1251ToQString(text));
    }
    if (!text.empty()) {
        emit Change();
    }
}

void TMemo::Clear() {
    const CodeChange quiet(CodeChanging);
    clear();
}

void TMemo::AddLine(const std::string& line) {
    {
        const CodeChange quiet(CodeChanging);
        appendPlainText(Cp1251ToQString(line));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    const QString kept = KeepCp1251Characters(event->text());
    if (kept == event->text()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), kept, event->isAutoRepeat(),
                       event->count());
    QPlainTextEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    const QString kept = KeepCp1251Characters(event->commitString());
    if (kept == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData plain;
    plain.setText(KeepCp1251Characters(source->text()));
    if (HasLongRun(plain.text())) {
        SetWrapMode(QTextOption::WrapAnywhere);
    }
    QPlainTextEdit::insertFromMimeData(&plain);
}

void TMemo::ShowPlainText(const QString& text) {
    // Wrapping anywhere must be on before a long run is laid out, and word wrapping may come back
    // only once the long run is gone: the other way round lays the run out word by word.
    if (HasLongRun(text)) {
        SetWrapMode(QTextOption::WrapAnywhere);
        setPlainText(text);
    } else {
        setPlainText(text);
        SetWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

void TMemo::SetWrapMode(QTextOption::WrapMode mode) {
    if (wordWrapMode() != mode) {
        setWordWrapMode(mode);
    }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DblClick();
}

// --- The file dialog -------------------------------------------------------------------------

bool TOpenDialog::Execute() {
    const std::optional<QString> chosen = Asker.ChooseGameFile(Settings);
    if (!chosen) {
        return false;
    }
    const QFileInfo file(*chosen);
    Settings.FileName = file.absoluteFilePath();
    // The next dialog starts where this one ended.
    QDir::setCurrent(file.absolutePath());
    return true;
}

// --- The application -------------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv, Prompts& prompts)
    : QApplication(argc, argv), ErrorPrompts(&prompts) {
    CurrentTitle = QStringToCp1251(applicationName());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The last resort, for what escapes outside the form's handlers.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return true;
}

void TApplication::SetTitle(const std::string& text) {
    CurrentTitle = text;
    // The window system shows the display name as the taskbar entry's text.
    setApplicationDisplayName(Cp1251ToQString(text));
}

void TApplication::ShowCurrentException() {
    QString message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка.");
    }
    ErrorPrompts->ShowError(Cp1251ToQString(CurrentTitle), message);
}

TApplication* Application() {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

bool RunHandler(const std::function<void()>& handler) {
    TApplication* application = Application();
    if (application == nullptr) {
        handler();
        return true;
    }
    try {
        handler();
        return true;
    } catch (...) {
        application->ShowCurrentException();
    }
    return false;
}

}  // namespace glyphary
