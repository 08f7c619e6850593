/*
 * Gives the application its look: fonts, palette, one style sheet, and icons drawn as glyphs of a
 * font. applyKolvTheme ties these together: it registers the fonts first, then sets palette, font
 * and sheet and installs the helpers for focus rings, scrolling, tooltips and plain-text labels.
 * setTextStyle and setButtonKind put a property on a widget, which the sheet's attribute selectors
 * match. An icon goes from a KolvIcon to a code point, then to a pixmap, then to a QIcon that is
 * kept until the application ends.
 */
#include "kolv_ui/kolv_theme.h"

#include "kolv_ui/kolv_keys.h"
#include "kolv_ui/kolv_tooltips.h"
#include "kolv_ui/kolv_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>

#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

namespace varnoke {

QColor kolv::goldAt(double opacity) {
    QColor c = gold;
    c.setAlphaF(float(opacity));
    return c;
}

namespace {
// The handler that was in force before kolvMessages. It stays null until quietKolvFontNotes runs,
// and kolvMessages then writes to stderr itself.
QtMessageHandler previousHandler = nullptr;

// Qt 6.4 asks the first family of a font for every script before its fallback list, so Sinhala
// text first tries Montserrat, which has no Sinhala, then takes Noto Sans Sinhala as meant. That
// first try prints a note on each new size and weight; the fallback is the designed path, so the
// note is dropped. Every other message goes on as before.
void kolvMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The whole text has to match, with this family and this script number, so the same note about
    // another font or script still gets through.
    if (type == QtWarningMsg &&
        message.trimmed() == QStringLiteral("OpenType support missing for \"%1\", script %2")
                                 .arg(kolv::fontFamily)
                                 .arg(int(QChar::Script_Sinhala)))
        return;
    if (previousHandler) previousHandler(type, context, message);
    else fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
} // namespace

void quietKolvFontNotes() {
    const QtMessageHandler current = qInstallMessageHandler(kolvMessages);
    // On a second call the handler in force is kolvMessages itself. Storing that as the previous
    // one would make it call itself without end, so the earlier value is kept.
    if (current != kolvMessages) previousHandler = current;
}

void loadKolvFonts() {
    // Once, from whichever thread comes first: the screens and the print workers both ask.
    static std::once_flag once;
    // A thread that arrives while another is still loading waits here until the fonts are
    // registered, so no caller returns with half of them. The message filter goes in first, before
    // these fonts can be used for drawing.
    std::call_once(once, [] {
        quietKolvFontNotes();
        const QDir dir(QStringLiteral(":/assets/fonts"));
        for (const QString& file : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(dir.filePath(file));
    });
}

// The size is in pixels, so it does not change with the screen's DPI as a point size would. The
// weight is a plain number on Qt's scale, such as 800 for the wordmark.
QFont kolvFont(int pixelSize, int weight) {
    QFont f(kolv::fontFamily);
    // The order matters: the second family serves the characters that the first one lacks.
    f.setFamilies({kolv::fontFamily, kolv::sinhalaFamily});
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

namespace {
// Writes a colour for the style sheet. name() leaves out the alpha, so it serves opaque colours
// only: gold becomes #fdb913, while goldAt(0.2) becomes rgba(253,185,19,0.20).
QString css(const QColor& c) {
    return c.alpha() == 255 ? c.name() : QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}
} // namespace

// Builds the sheet from a template whose @names stand for theme colours. Rules with [kolvText] or
// [kolvKind] match the properties set by setTextStyle and setButtonKind, so the strings must agree
// in both places. A focused text field has a border one pixel thicker and padding one pixel
// smaller (1 + 10 = 2 + 9), which keeps its words from moving when focus arrives.
QString kolvStyleSheet() {
    QString s = QStringLiteral(R"(
* { color: @text; }
QMainWindow, QDialog, QWidget#kolvPage { background: @page; }
QDialog { background: @panel; border: 1px solid @rule; }
QToolTip { background: @panel; color: @text; border: 1px solid @rule; padding: 4px 8px; }
QLabel { background: transparent; }
QLabel[kolvText="headlineLarge"] { font-size: 30px; font-weight: 800; }
QLabel[kolvText="titleLarge"] { font-size: 22px; font-weight: 700; }
QLabel[kolvText="titleMedium"] { font-size: 16px; font-weight: 600; }
QLabel[kolvText="bodyLarge"] { font-size: 16px; }
QLabel[kolvText="bodyMedium"] { font-size: 14px; }
QLabel[kolvText="bodySmall"] { font-size: 12px; color: @quiet; }
QLabel[kolvText="labelLarge"] { font-size: 14px; font-weight: 600; }
QPushButton { border-radius: 0; font-size: 14px; font-weight: 700; padding: 10px 20px;
  background: @panel; color: #ffffff; border: 1px solid @rule; }
QPushButton:hover { background: @panelHover; }
QPushButton:focus { outline: none; }
QPushButton:disabled { background: transparent; color: @quiet; border-color: @rule; }
QPushButton[kolvKind="filled"] { background: @gold; color: @ink; border: none; }
QPushButton[kolvKind="filled"]:hover { background: @goldHover; }
QPushButton[kolvKind="filled"]:disabled { background: @gold20; color: rgba(13,13,13,0.6); }
QPushButton[kolvKind="text"] { background: transparent; color: @gold; border: none; padding: 8px 12px; }
QPushButton[kolvKind="text"]:hover { background: rgba(255,255,255,0.05); }
QPushButton[kolvKind="text"]:disabled { color: @quiet; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: #181818; border: 1px solid @rule;
  border-radius: 0; padding: 10px 12px; font-size: 15px; selection-background-color: @gold; selection-color: @ink; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 2px solid @gold; padding: 9px 11px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled {
  background: transparent; color: @quiet; }
/* A plain list under the box: laid over the current item, the styled list measured itself short and hid its last row. */
QComboBox { combobox-popup: 0; }
/* The kit's own arrow on the field's own ground: no native button beside it. */
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; border: none; background: transparent; }
QComboBox::down-arrow { image: url(:/assets/kolv/drop-arrow.png); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(:/assets/kolv/drop-arrow-off.png); }
/* The spin boxes' arrows, one above the other at the field's right, on its own ground. */
QSpinBox { padding-right: 32px; }
QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 28px; border: none; background: transparent; }
QSpinBox::up-button { subcontrol-position: top right; }
QSpinBox::down-button { subcontrol-position: bottom right; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: rgba(255,255,255,0.05); }
QSpinBox::up-arrow { image: url(:/assets/kolv/rise-arrow.png); width: 10px; height: 6px; }
QSpinBox::down-arrow { image: url(:/assets/kolv/drop-arrow.png); width: 10px; height: 6px; }
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off { image: url(:/assets/kolv/rise-arrow-off.png); }
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off { image: url(:/assets/kolv/drop-arrow-off.png); }
QComboBox QAbstractItemView::item { padding: 4px 8px; }
QComboBox QAbstractItemView { background: @panel; border: 1px solid @rule; selection-background-color: @gold15; selection-color: @gold; }
QCheckBox, QRadioButton { background: transparent; spacing: 8px; }
QCheckBox:disabled, QRadioButton:disabled { color: @quiet; }
QRadioButton::indicator { width: 16px; height: 16px; border: 2px solid @quiet; border-radius: 10px; background: transparent; }
QRadioButton::indicator:checked { background: @gold; border-color: @gold; }
QRadioButton::indicator:disabled { border-color: @rule; }
QRadioButton::indicator:checked:disabled { background: @gold20; border-color: @gold20; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: @chrome; width: 8px; margin: 0; }
QScrollBar:horizontal { background: @chrome; height: 8px; margin: 0; }
QScrollBar::handle { background: rgba(255,255,255,0.12); border-radius: 0; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @gold; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QFrame[kolvRule="true"] { background: @rule; border: none; }
QProgressBar { background: @panel; border: 1px solid @rule; border-radius: 0; text-align: center; }
QProgressBar::chunk { background: @gold; }
QMenu { background: @panel; border: 1px solid @rule; }
QMenu::item:selected { background: @gold15; color: @gold; }
)");
    // The order is a rule: a name that begins with another name must come before it. Were @gold
    // replaced first, @goldHover would turn into #fdb913Hover and its own entry would find
    // nothing. The same holds for @gold20, @gold15, and @panelHover before @panel.
    const QList<QPair<QString, QColor>> vars = {
        {QStringLiteral("@goldHover"), kolv::goldHover}, {QStringLiteral("@gold20"), kolv::goldAt(0.2)},
        {QStringLiteral("@gold15"), kolv::goldAt(0.15)}, {QStringLiteral("@gold"), kolv::gold},
        {QStringLiteral("@ink"), kolv::ink},           {QStringLiteral("@page"), kolv::page},
        {QStringLiteral("@chrome"), kolv::chrome},     {QStringLiteral("@panelHover"), kolv::panelHover},
        {QStringLiteral("@panel"), kolv::panel},       {QStringLiteral("@rule"), kolv::rule},
        {QStringLiteral("@text"), kolv::text},         {QStringLiteral("@quiet"), kolv::quiet},
    };
    for (const auto& [name, colour] : vars) s.replace(name, css(colour));
    return s;
}

// Carries the same colours as the sheet to whatever is painted from the palette instead of from a
// sheet rule.
QPalette kolvPalette() {
    QPalette p;
    p.setColor(QPalette::Window, kolv::page);
    p.setColor(QPalette::WindowText, kolv::text);
    // The same grey as the #181818 ground that the sheet gives to input fields.
    p.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::AlternateBase, kolv::panel);
    p.setColor(QPalette::Text, kolv::text);
    p.setColor(QPalette::PlaceholderText, kolv::quiet);
    p.setColor(QPalette::Button, kolv::panel);
    p.setColor(QPalette::ButtonText, kolv::text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, kolv::gold);
    p.setColor(QPalette::HighlightedText, kolv::ink);
    p.setColor(QPalette::ToolTipBase, kolv::panel);
    p.setColor(QPalette::ToolTipText, kolv::text);
    p.setColor(QPalette::Link, kolv::gold);
    // The calls above set a role for all colour groups at once, so the disabled colours have to
    // come after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, kolv::quiet);
    p.setColor(QPalette::Disabled, QPalette::WindowText, kolv::quiet);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kolv::quiet);
    return p;
}

namespace {
// Every label shows its words as they are, Qt's tooltip label among them: a name, an address or
// a printer's message from a file or a server is never read as markup (no heading, no picture
// loaded from the disk, no link). A label of the program's own formatting says Qt::RichText
// before it is shown, with its data parts escaped.
class PlainTextRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polish reaches a widget before it is first shown, so the format is settled before any
        // words are painted. Only Qt::AutoText is changed; a label already set to Qt::RichText
        // keeps it. The cheap type test comes first because this filter sees the events of the
        // whole application.
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        // The event goes on, so the label still gets its own polish.
        return false;
    }
};
} // namespace

void applyKolvTheme(QApplication& app) {
    // Must come before setFont below, which names a family that may exist only among the shipped
    // fonts.
    loadKolvFonts();
    app.setPalette(kolvPalette());
    app.setFont(kolvFont(14));
    app.setStyleSheet(kolvStyleSheet());
    installKolvFocusRings(&app);
    installScrollFollowsFocus(app);
    installWrappingToolTips(app);
    static QPointer<QObject> plainText;
    // A repeated call sets the look again but adds no second filter. The filter belongs to the
    // application and the pointer clears itself when that is destroyed, so a later QApplication
    // gets a filter of its own.
    if (!plainText) {
        plainText = new PlainTextRule(&app);
        app.installEventFilter(plainText);
    }
}

namespace {
// The sheet's property selectors are evaluated when a widget is polished. Changing a property
// alone leaves the old look in place, so both setters below end with this.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
}
} // namespace

void setTextStyle(QLabel* label, kolv::TextStyle style) {
    // Indexed by the enum's value, so the names must stay in the order of kolv::TextStyle:
    // titleMedium is 2 and picks the third name.
    static const char* names[] = {"headlineLarge", "titleLarge", "titleMedium", "bodyLarge",
                                  "bodyMedium",    "bodySmall",  "labelLarge"};
    label->setProperty("kolvText", QString::fromLatin1(names[int(style)]));
    // Set at once rather than left to the Polish filter, so it also holds where applyKolvTheme has
    // not run.
    if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
    repolish(label);
}

void setButtonKind(QAbstractButton* button, kolv::ButtonKind kind) {
    // In the order of kolv::ButtonKind. The sheet has no rule for "outlined", so such a button
    // keeps the plain QPushButton look. The kind rules name QPushButton, so another sort of button
    // gets just the property and the cursor from this call.
    static const char* names[] = {"filled", "outlined", "text"};
    button->setProperty("kolvKind", QString::fromLatin1(names[int(kind)]));
    button->setCursor(Qt::PointingHandCursor);
    repolish(button);
}

namespace {
// Maps an icon to its code point in the icon font. Two names may share a glyph, as jobs and
// clipboard do, or bills and receipt. With no default case, a compiler that checks enum switches
// can point out a new icon that has no entry here.
char16_t glyphOf(KolvIcon icon) {
    switch (icon) {
    case KolvIcon::today: return 0xe8df;
    case KolvIcon::sell: return 0xe8cc;
    case KolvIcon::jobs: return 0xe85d;
    case KolvIcon::bills: return 0xe8b0;
    case KolvIcon::customers: return 0xe7fb;
    case KolvIcon::products: return 0xe149;
    case KolvIcon::lock: return 0xe897;
    case KolvIcon::settings: return 0xe8b8;
    case KolvIcon::help: return 0xe887;
    case KolvIcon::backspace: return 0xe14a;
    case KolvIcon::info: return 0xe88e;
    case KolvIcon::error: return 0xe000;
    case KolvIcon::refresh: return 0xe5d5;
    case KolvIcon::lightbulb: return 0xe90f;
    case KolvIcon::close: return 0xe5cd;
    case KolvIcon::personAdd: return 0xe7fe;
    case KolvIcon::arrowBack: return 0xe5c4;
    case KolvIcon::checkCircle: return 0xe86c;
    case KolvIcon::warning: return 0xe002;
    case KolvIcon::photo: return 0xe410;
    case KolvIcon::brokenImage: return 0xe3ad;
    case KolvIcon::search: return 0xe8b6;
    case KolvIcon::dropDown: return 0xe5c5;
    case KolvIcon::upload: return 0xe2c6;
    case KolvIcon::remove: return 0xe872;
    case KolvIcon::edit: return 0xe3c9;
    case KolvIcon::assignmentReturn: return 0xe860;
    case KolvIcon::cancel: return 0xe5c9;
    case KolvIcon::done: return 0xe876;
    case KolvIcon::receipt: return 0xe8b0;
    case KolvIcon::calendar: return 0xe878;
    case KolvIcon::eventBusy: return 0xe615;
    case KolvIcon::clipboard: return 0xe85d;
    case KolvIcon::arrowForward: return 0xe5c8;
    case KolvIcon::moreVert: return 0xe5d4;
    case KolvIcon::check: return 0xe5ca;
    case KolvIcon::add: return 0xe145;
    case KolvIcon::minus: return 0xe15b;
    case KolvIcon::person: return 0xe7fd;
    case KolvIcon::cash: return 0xe227;
    case KolvIcon::card: return 0xe870;
    case KolvIcon::bank: return 0xe84f;
    case KolvIcon::schedule: return 0xe8b5;
    case KolvIcon::scanner: return 0xe8f3;
    }
    // Reached only by a value outside the enum's names; it draws the same glyph as info.
    return 0xe88e;
}
} // namespace

QPixmap kolvIconPixmap(KolvIcon icon, const QColor& colour, int size) {
    return kolvGlyphPixmap(glyphOf(icon), colour, size);
}

// Draws one glyph centred in a square on a transparent ground. It asks for the fonts itself, so an
// icon can be made before the theme is applied.
QPixmap kolvGlyphPixmap(char16_t glyph, const QColor& colour, int size) {
    loadKolvFonts();
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap holds device pixels: a size of 20 at a ratio of 1.5 gives 30 by 30.
    QPixmap pm(QSize(size, size) * dpr);
    // Set before the painter opens, so that the font size and the rectangle below are in logical
    // pixels and the glyph fills the denser pixmap.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents; without this, stray pixels could show around the glyph.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(kolv::iconFamily);
    f.setPixelSize(size);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return pm;
}

QIcon kolvIcon(KolvIcon icon, const QColor& colour, int size) {
    // One icon per look, shared by every control that shows it: Qt keeps what it draws from an
    // icon (its copies at a button's size) in its pixmap cache under that icon's pixmaps, so an
    // icon made anew for each button added to that cache with every page a cashier opened.
    using Look = std::tuple<int, QRgb, int, qreal>;
    static std::map<Look, QIcon>* icons = nullptr;
    if (!icons) {
        // Created on first use. The routine below clears the pointer as well as deleting the map,
        // so a call under a later application builds a new map and registers the routine again.
        icons = new std::map<Look, QIcon>;
        // The pixmaps go with the application rather than after it.
        qAddPostRoutine([] {
            delete icons;
            icons = nullptr;
        });
    }
    // Everything that changes the pixels is in the key. The pixel ratio is part of it, so after a
    // change of ratio a sharp icon is drawn instead of the old one being stretched.
    const Look look{int(icon), colour.rgba(), size, qApp ? qApp->devicePixelRatio() : 1.0};
    auto at = icons->find(look);
    if (at == icons->end()) {
        QIcon i;
        i.addPixmap(kolvIconPixmap(icon, colour, size), QIcon::Normal);
        // A disabled control shows the quiet grey whatever colour was asked for, which is why that
        // grey needs no place in the key.
        i.addPixmap(kolvIconPixmap(icon, kolv::quiet, size), QIcon::Disabled);
        at = icons->emplace(look, i).first;
    }
    // Returned by value; QIcon shares its data between copies, so the pixmaps are not duplicated.
    return at->second;
}

} // namespace varnoke
