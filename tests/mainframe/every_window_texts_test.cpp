// Every dialog and tool window of the program opened in both languages: no
// text a user reads may be a raw string marker, an unfilled placeholder, a
// label showing its "&", a list row that paints blank, a label, button or
// list box too narrow for its text, a tool tip showing a menu's "&" or "...",
// a button showing only a picture without a tip, a file dialog or list heading cut,
// or (in German) a key named in English. The table of windows
// is checked against the dialog classes found in the sources, so a new dialog
// cannot be left out.

#include "frame_fixture.h"

#include "data/topic_ids.h"
#include "exchange/charset_dlg.h"
#include "platform/ui_strings.h"
#include "exchange/exchange_assign_dlg.h"
#include "modeler/generator_option_dialogs.h"
#include "modeler/modeler_dlg.h"
#include "modeler/modeler_property_dlgs.h"
#include "panes/check_list_dlg.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/color_filter_dlg.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/new_code_dlg.h"
#include "panes/new_code_list_dlg.h"
#include "panes/text_input_dlg.h"
#include "shell/interface_locale.h"
#include "shell/language_bundle.h"
#include "shell/program_strings.h"
#include "shell/string_database.h"
#include "tools/auto_code_dlg.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_options_dlgs.h"
#include "tools/coding_query_dlg.h"
#include "tools/doc_pic_dlg.h"
#include "tools/logical_activation_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_dlg.h"
#include "ui/about_dlg.h"
#include "ui/control_id.h"
#include "ui/file_dialog_guard.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/import_preview_dlg.h"
#include "ui/list_find_dlg.h"
#include "ui/object_list_ctrl.h"
#include "ui/options_dlgs.h"
#include "ui/popup_dialogs.h"
#include "ui/retrieval_range_dlg.h"
#include "ui/start_dlg.h"
#include "ui/tip_dlg.h"
#include "ui/user_name_dlg.h"
#include "ui/variable_name_dlg.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "wordfreq/qnt_dic_dlg.h"
#include "wordfreq/stop_list_dlg.h"
#include "wordfreq/word_settings_dlgs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace
{

// Base classes that are never shown by themselves: their texts are looked
// at through the windows built on them.
const QSet<QString> ABSTRACT_BASES = {
    QStringLiteral("CLocalizedDialog"), QStringLiteral("CLocalizedAccelDialog"),
    QStringLiteral("CDragPopupDlg"), QStringLiteral("CRichToolWindow"),
    QStringLiteral("CGeneratorOptionsDlg"), QStringLiteral("CTickListDlg")};

// Every class of the sources that is a dialog or a tool window: derived,
// directly or not, from QDialog or QMainWindow, or named "...Dlg".
QSet<QString> WindowClassesInSources()
{
    // Built from the fixtures folder at compile time; cleanPath folds the two ".." steps, so the
    // scan works whatever folder the test is started from.
    const QString src = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../src"));
    // Class name to its direct bases, as written in the headers. A name declared twice keeps the
    // bases read last.
    QMap<QString, QStringList> bases;
    // The colon is required, so forward declarations and classes without a base do not match, nor
    // do structs or names that do not begin with C. The base list may run over several lines, up
    // to the opening brace. "class CFoo final : public QDialog, private CBar {" captures "CFoo"
    // and "public QDialog, private CBar ".
    static const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+(C\w+)\s*(?:final\s*)?:\s*([^{;]+)\{)"));
    // Headers alone are read: a dialog class declared inside a .cpp file does not reach the
    // completeness check.
    QDirIterator it(src, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = declaration.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            QStringList list;
            // Taken by value because the access words are cut out of it in place. What is left
            // must be the bare class name, since it is compared as a whole string further down.
            for (QString base : match.captured(2).split(u',')) {
                base.remove(QRegularExpression(QStringLiteral(R"(\b(public|protected|private|virtual)\b)")));
                list << base.trimmed();
            }
            bases.insert(match.captured(1), list);
        }
    }
    QSet<QString> windows;
    // Repeated until a pass adds nothing, because the map runs in alphabetical order and a class
    // can come before its base. With CAlpha built on CBeta and CBeta on QDialog, the first pass
    // takes CBeta, the second CAlpha, and the third adds nothing and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto i = bases.cbegin(); i != bases.cend(); ++i) {
            if (windows.contains(i.key()))
                continue;
            // The name alone is enough, so a dialog whose base is not QDialog and was not found by
            // the scan still counts.
            bool window = i.key().endsWith(QLatin1String("Dlg"));
            for (const QString &base : i.value())
                window = window || base == QLatin1String("QDialog") ||
                         base == QLatin1String("QMainWindow") || windows.contains(base);
            if (window) {
                windows.insert(i.key());
                grew = true;
            }
        }
    }
    return windows;
}

// True when an "&" stands before some other character. The search moves on by two, so a doubled
// "&&" (a literal ampersand) is passed over as a pair: "&Name" gives true, "Search && replace"
// gives false, and so does an "&" at the very end.
bool HasMnemonic(const QString &text)
{
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size();
         i = text.indexOf(u'&', i + 2))
        if (text.at(i + 1) != u'&')
            return true;
    return false;
}

// The text a label or button paints: a mnemonic's "&" is not drawn.
QString PaintedText(const QString &text)
{
    QString out;
    // An "&" is dropped and the character after it taken as it is, so "&Name" becomes "Name" and
    // "A && B" becomes "A & B". An "&" at the end has nothing to mark and stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// True when a one-line text is wider than the room it has.
// What a list of the program's own keeps free beside a heading: 7 pixels on
// each side, and the sort mark (13 pixels) with 4 pixels after it.
constexpr int LIST_HEADING_MARGINS = 2 * 7 + 13 + 4;

// Measures the text as painted, without its mnemonic mark. A text exactly as wide as the room
// still fits; an empty one fits any room, even a negative one.
bool TooNarrow(const QFontMetrics &metrics, const QString &text, int room)
{
    return !text.isEmpty() && metrics.horizontalAdvance(PaintedText(text)) > room;
}

// A tool tip is read as it stands: a menu's mnemonic or "..." has no place in it.
bool TipShowsMenuMarks(const QString &tip)
{
    // Both forms of the ellipsis count, three dots and the single character.
    return HasMnemonic(tip) || tip.contains(QLatin1String("...")) || tip.contains(QChar(0x2026));
}

// What is wrong with one shown text, or nothing.
QString Fault(const QString &text)
{
    // Matches %1 to %9 anywhere, and %s or %d when no letter, digit or underscore follows. "100 %"
    // passes, "Open %1" does not.
    static const QRegularExpression placeholder(QStringLiteral(R"(%[1-9]|%s\b|%d\b)"));
    // The marker is looked for first and the first finding is returned, so one text gives one
    // fault at most from here.
    if (text.contains(QLatin1String("@STR"), Qt::CaseInsensitive))
        return QStringLiteral("raw marker");
    if (placeholder.match(text).hasMatch())
        return QStringLiteral("unfilled placeholder");
    return QString();
}

// True when the row paints nothing over its background.
bool PaintsBlank(QComboBox *combo, int row)
{
    // At least 60 pixels wide, so that a very narrow box still leaves its delegate room to draw
    // something.
    QImage image(qMax(60, combo->width()), 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // Takes the font and state from the list the box drops down. The colours are then replaced by
    // black on white, since the pixel test below relies on dark text over a light background
    // whatever palette the desktop has.
    option.initFrom(combo->view());
    option.rect = image.rect();
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    // A selected row would be filled with the highlight colour, and a dark one would pass for
    // text.
    option.state &= ~QStyle::State_Selected;
    combo->itemDelegate()->paint(&painter, option, combo->model()->index(row, 0));
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    // White has a grey value of 255 and black 0. One pixel below 160 is proof of text; the pale
    // edges of smoothed letters do not count by themselves.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return false;
    return true;
}

// Walks one window and collects what is wrong as lines that begin with the window's name. Nothing
// fails here: the caller reads Faults() afterwards, so a single run can report the faults of many
// windows. The German flag turns on the check for English key names. The same fault may be noted
// more than once, and the caller removes the repeats.
class TextInspector
{
public:
    explicit TextInspector(QString window, bool german = false)
        : m_window(std::move(window)), m_german(german)
    {
    }

    // A tip can earn two faults: one from Check for a marker or placeholder, and one for menu
    // marks. "Open %1..." would give both.
    void CheckTip(const char *kind, const QString &tip)
    {
        Check(kind, tip);
        if (TipShowsMenuMarks(tip))
            m_faults << QStringLiteral("%1: %2 shows a menu's & or ... \"%3\"")
                            .arg(m_window, QLatin1String(kind), tip.left(60));
    }

    // Works out, for each kind of widget, the text on one line and the pixels left for it, then
    // compares the two once at the end. A kind without a branch of its own is left unmeasured.
    void CheckFits(QWidget *w)
    {
        // A widget without a width has not been laid out, and any text in it would count as cut.
        if (w->width() <= 0)
            return;
        const QFontMetrics metrics(w->font());
        QString text;
        int room = 0;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label that wraps, holds rich text or has line breaks can spread its text over
            // several lines, so the width of the whole text on one line says nothing about it.
            if (label->wordWrap() || label->textFormat() == Qt::RichText ||
                Qt::mightBeRichText(label->text()) || label->text().contains(u'\n'))
                return;
            text = label->text();
            // The margin lies on both sides of the text, the indent on one.
            room = label->contentsRect().width() - 2 * label->margin() - label->indent();
        } else if (auto *flat = qobject_cast<CFlatIconButton *>(w)) {
            // Its caption is centred between the borders.
            text = flat->text();
            room = flat->width() - 4;
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A tool button may be set to show its icon without its text, so a wide text there
            // need not be a cut one.
            if (button->text().contains(u'\n') || qobject_cast<QToolButton *>(w))
                return;
            text = button->text();
            // A push button gives up its frame on both sides. For other buttons the space beside
            // the text is found from the size hint: a check box with a hint of 200 and a text of
            // 180 needs 20 for its box, so at a width of 133 it has 113 left and the text is cut.
            if (qobject_cast<QPushButton *>(w)) {
                // The frame's inside: the text may run into the padding.
                room = button->width() - 2 * button->style()->pixelMetric(
                                                 QStyle::PM_DefaultFrameWidth, nullptr, button);
            } else {
                // What the style wants for the box beside the text.
                room = button->width() - (button->sizeHint().width() -
                                          metrics.horizontalAdvance(PaintedText(text)));
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // In an editable box the text sits in a line editor that scrolls, so a long one can
            // still be read.
            if (combo->isEditable())
                return;
            // The style is asked where it puts the text, which leaves out the arrow and the frame.
            // The option is filled by hand because the combo box's own way to fill it is
            // protected. The current row is measured here, not the longest one.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = false;
            text = combo->currentText();
            room = combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &option,
                                        QStyle::SC_ComboBoxEditField, combo)
                       .width() - 2;
            // The picture stands in the same field as the text: one 16 pixels wide takes 20 from
            // the room.
            if (!combo->itemIcon(combo->currentIndex()).isNull())
                room -= combo->iconSize().width() + 4;
        } else {
            return;
        }
        // The message gives the room first and the needed width second; the text is cut to 60
        // characters to keep the line readable.
        if (TooNarrow(metrics, text, room))
            m_faults << QStringLiteral("%1: text cut (%2 of %3 pixels) \"%4\"")
                            .arg(m_window)
                            .arg(room)
                            .arg(metrics.horizontalAdvance(PaintedText(text)))
                            .arg(text.left(60));
    }

    // `kind` says in the message where the text was found. An empty text has nothing to match and
    // passes, so callers need not test for one.
    void Check(const char *kind, const QString &text)
    {
        const QString fault = Fault(text);
        if (!fault.isEmpty())
            m_faults << QStringLiteral("%1: %2 %3 \"%4\"")
                            .arg(m_window, fault, QLatin1String(kind), text.left(60));
    }

    // Calls itself for a submenu's actions, so one call on a menu bar entry covers the whole tree
    // below it. Menus are read as they are filled at this moment; none is opened.
    void CheckAction(QAction *action)
    {
        if (action->isSeparator())
            return;
        Check("action", action->text());
        // A menu text carries its keys after a tab, so the names are looked for there and not in
        // the command itself. "Cut\tShift+Del" is a fault in German, where the keys are called
        // Umschalt and Entf.
        if (m_german && action->text().contains(QRegularExpression(QStringLiteral(
                                "\t.*\\b(Ctrl|Shift|Del|Ins|Backspace)\\b"))))
            m_faults << QStringLiteral("%1: key named in English \"%2\"")
                            .arg(m_window, action->text());
        // An action without a tip of its own answers with its text, from which Qt drops the "&"
        // and the three dots. Those marks found here come from a tip that was set on purpose.
        CheckTip("tool tip", action->toolTip());
        Check("status tip", action->statusTip());
        if (QMenu *menu = action->menu())
            for (QAction *child : menu->actions())
                CheckAction(child);
    }

    void CheckWindow(QWidget *window)
    {
        Check("title", window->windowTitle());
        // findChildren leaves out the window itself, so it is put in front; its own tip, actions
        // and title are read like the rest.
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window);
        for (QWidget *w : std::as_const(widgets)) {
            // What is hidden is not read; a child window (a popup, a separate
            // tool window) is looked at where it is opened.
            if (w != window && (!w->isVisibleTo(window) || w->isWindow()))
                continue;
            CheckTip("tool tip", w->toolTip());
            Check("status tip", w->statusTip());
            // An action attached to several widgets is met once for each of them.
            for (QAction *action : w->actions())
                CheckAction(action);
            CheckFits(w);
            // A button that shows only a picture (a pane's caption button, a
            // memo's type) says in its tip what it does.
            if (auto *icon = qobject_cast<CFlatIconButton *>(w);
                icon && icon->text().isEmpty() && icon->ImageWidth() > 0 &&
                icon->toolTip().isEmpty())
                m_faults << QStringLiteral("%1: picture button %2 %3 without a tool tip")
                                .arg(m_window)
                                .arg(ControlId(icon))
                                .arg(icon->objectName());
            // A label treats "&" as a mnemonic when it has a buddy to pass the focus to; without
            // one it paints the character. Rich text is left out because "&" begins an entity such
            // as "&amp;" there.
            if (auto *label = qobject_cast<QLabel *>(w)) {
                Check("label", label->text());
                if (label->textFormat() != Qt::RichText && !label->buddy() &&
                    !Qt::mightBeRichText(label->text()) && HasMnemonic(label->text()))
                    m_faults << QStringLiteral("%1: label shows its & \"%2\"")
                                    .arg(m_window, label->text());
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                Check("button", button->text());
            } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
                Check("group", group->title());
            } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    Check("tab", tabs->tabText(i));
                    Check("tab tip", tabs->tabToolTip(i));
                }
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                // Each row is painted, not just the current one. A row whose text is empty or
                // spaces rightly paints nothing and is passed over.
                for (int i = 0; i < combo->count(); ++i) {
                    Check("list item", combo->itemText(i));
                    if (!combo->itemText(i).trimmed().isEmpty() && PaintsBlank(combo, i))
                        m_faults << QStringLiteral("%1: list row paints blank \"%2\"")
                                        .arg(m_window, combo->itemText(i));
                }
            } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
                // The file dialog's columns are widened to what they show,
                // and so are the program's lists at the widths they start
                // with; their headings are painted after the sort mark.
                if (qobject_cast<QFileDialog *>(window))
                    CheckHeadings(header);
                else if (qobject_cast<CObjectListCtrl *>(header->parentWidget()))
                    CheckHeadings(header, LIST_HEADING_MARGINS);
                // A header is an item view too, so its branch has to stand before the one for
                // views or the width of its headings would not be measured. It shares the list's
                // model, so the list's rows are read here as well as through the list.
                CheckView(header);
            } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
                CheckView(view);
            }
        }
    }

    // A column's heading is painted between the section's margins.
    void CheckHeadings(QHeaderView *header, int margins = -1)
    {
        // The headings of a vertical header name rows, and their width is not a column's width.
        QAbstractItemModel *model = header->model();
        if (!model || header->orientation() != Qt::Horizontal)
            return;
        // A negative `margins` stands for the style's own header margin, taken once for each side.
        // The program's own lists pass LIST_HEADING_MARGINS instead, which comes to 31.
        const QFontMetrics metrics(header->font());
        if (margins < 0)
            margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            // A hidden or closed column shows no heading that could be cut.
            if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
                continue;
            const QString text = model->headerData(section, Qt::Horizontal).toString();
            // With the 31 pixels of the program's lists, a column of 100 leaves 69 for its
            // heading.
            const int room = header->sectionSize(section) - margins;
            if (TooNarrow(metrics, text, room))
                m_faults << QStringLiteral("%1: heading cut (%2 of %3 pixels) \"%4\"")
                                .arg(m_window)
                                .arg(room)
                                .arg(metrics.horizontalAdvance(text))
                                .arg(text.left(60));
        }
    }

    // Reads texts through the model, not the screen, so rows scrolled out of sight are included.
    // It stays at the top level: the children of tree rows are not visited.
    void CheckView(QAbstractItemView *view)
    {
        // A view that was given no model has nothing to read.
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        for (int c = 0; c < model->columnCount(); ++c) {
            Check("header", model->headerData(c, Qt::Horizontal).toString());
            Check("header tip", model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
        }
        // Long lists are read to the fiftieth row.
        const int rows = qMin(model->rowCount(), 50);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                Check("item", model->data(index).toString());
                Check("item tip", model->data(index, Qt::ToolTipRole).toString());
            }
    }

    const QStringList &Faults() const { return m_faults; }

private:
    QString m_window;
    bool m_german = false;
    QStringList m_faults;
};

// Adds to the frame fixture a program folder with both language files and a project with rows to
// show. The ids are set anew by OpenProject in each language pass, so openers that need one must
// read it when they run and not when the table is built.
class EveryWindowTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Ends in a slash because file names are appended to it directly.
        program = dir.filePath(QStringLiteral("program")) + u'/';
        ASSERT_TRUE(QDir().mkpath(program));
        for (const char *lang : {"eng", "ger"}) {
            const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
            // The language files are copied into the test's own folder, which is then handed to
            // the bundle as the program folder. A missing file stops the test here instead of
            // leaving windows in the wrong language.
            ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, program + name));
        }
    }
    void TearDown() override
    {
        // After a complete run the frame is already gone and this does nothing. It matters when an
        // assertion left the language loop early with the project still open.
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        // The provider serves the whole process and was installed from a string database that
        // lives in the test's loop. An empty one is put back so that later tests do not read
        // through it.
        SetUiStringProvider({});
    }

    // A project with a little of everything, so that lists have rows.
    void OpenProject()
    {
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        // NewTextGroup reports success but not the id, so the group is looked up before a text can
        // be put into it.
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        codeId = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        // Made with Alpha's id where Alpha itself was made with 0, so Alpha has to come first. The
        // memo in the same way needs the text's id.
        doc->NewCode(codeId, QStringLiteral("Beta"), 0xFF0000);
        memoId = doc->NewTextMemo(textId, 0, 1);
    }

    QString program;
    int textId = 0;
    int codeId = 0;
    int memoId = 0;
};

// The name must be spelled as the class is in the sources, since the completeness check compares
// the two. Several entries may share a name when one class shows different contents.
struct WindowEntry {
    const char *name;
    // Makes (or opens) the window; `owned` says whether the test deletes it.
    std::function<QWidget *(CTestFrame &, CTalDoc &, CProfile &, bool &owned)> open;
};

} // namespace

// Runs in four steps: the table of windows is built, the inspector is tried on planted faults, the
// table is compared with the sources, and each entry is opened in both languages. The openers run
// in the last step alone, when language, frame and project are in place.
TEST_F(EveryWindowTest, ShowNoRawMarkersPlaceholdersAmpersandsOrBlankRows)
{
    // Both slots are held by reference or address in the openers and the dialogs they make, so
    // they are declared here, where they outlive each pass of the language loop.
    QPointer<CListFindDlg> findSlot;
    CTipDlg *tipSlot = nullptr;
    std::vector<WindowEntry> entries;
    // Wraps a maker that needs no more than the frame and marks its window as one the test
    // deletes. Windows that need the document or the profile are entered directly.
    auto plain = [&entries](const char *name, std::function<QWidget *(CTestFrame &)> make) {
        entries.push_back({name, [make](CTestFrame &f, CTalDoc &, CProfile &, bool &owned) {
                               owned = true;
                               return make(f);
                           }});
    };
    // The frame exists before any opener runs, so this one returns nothing; the loop knows the
    // name and takes the frame itself.
    plain("CMainFrame", [](CTestFrame &) -> QWidget * { return nullptr; });
    plain("CTwoButtonPopupDlg", [](CTestFrame &f) {
        // UiString is called when the window is opened, not when the table is built, so the
        // captions come in the language of that pass.
        return new CTwoButtonPopupDlg(&f, 50, 50, UiString(57345), UiString(57346), 0);
    });
    plain("CQuickInputBar", [](CTestFrame &f) {
        return new CQuickInputBar(&f, 50, 50, QStringLiteral("x"), 0);
    });
    plain("CNumberEntryDlg", [](CTestFrame &f) { return new CNumberEntryDlg(&f, 3, 0); });
    plain("CStartDlg", [](CTestFrame &f) { return new CStartDlg(&f); });
    plain("CVariableNameDlg", [](CTestFrame &f) { return new CVariableNameDlg(&f); });
    plain("CProjectOptionsDlg", [](CTestFrame &f) { return new CProjectOptionsDlg(&f); });
    plain("CPreferencesDlg", [](CTestFrame &f) { return new CPreferencesDlg(&f); });
    plain("CAboutDlg", [](CTestFrame &f) { return new CAboutDlg(&f); });
    plain("CRetrievalRangeDlg", [](CTestFrame &f) { return new CRetrievalRangeDlg(&f, 0, 100); });
    plain("CUserNameDlg", [](CTestFrame &f) {
        auto *d = new CUserNameDlg(&f);
        // Filled before the dialog is shown, so that there are names to look at.
        d->m_history = {QStringLiteral("Anna"), QStringLiteral("Bob")};
        d->m_currentName = QStringLiteral("Anna");
        return d;
    });
    plain("CNodePropertiesDlg", [](CTestFrame &f) {
        NodePropertyValues v;
        v.fontName = QStringLiteral("Verdana");
        return new CNodePropertiesDlg(v, {QStringLiteral("Arial"), QStringLiteral("Verdana")}, &f);
    });
    plain("CLinkPropertiesDlg", [](CTestFrame &f) {
        return new CLinkPropertiesDlg(LinkPropertyValues(), {QStringLiteral("Arial")}, &f);
    });
    plain("CModelerOptDlg", [](CTestFrame &f) { return new CModelerOptDlg(&f); });
    plain("COneCaseOptionsDlg", [](CTestFrame &f) { return new COneCaseOptionsDlg(&f); });
    plain("COneCodeOptionsDlg", [](CTestFrame &f) { return new COneCodeOptionsDlg(&f); });
    plain("CCodeTheoryOptionsDlg", [](CTestFrame &f) { return new CCodeTheoryOptionsDlg(&f); });
    plain("CCooccurrenceOptionsDlg", [](CTestFrame &f) { return new CCooccurrenceOptionsDlg(&f); });
    plain("CSubcodeSegmentsOptionsDlg",
          [](CTestFrame &f) { return new CSubcodeSegmentsOptionsDlg(&f); });
    plain("CCharsetDlg", [](CTestFrame &f) { return new CCharsetDlg(&f); });
    plain("CTextInputDlg", [](CTestFrame &f) { return new CTextInputDlg(&f); });
    plain("CCheckListDlg", [](CTestFrame &f) { return new CCheckListDlg(&f, false, true); });
    plain("CCodeCheckListDlg", [](CTestFrame &f) { return new CCodeCheckListDlg(&f); });
    plain("CColorFilterDlg", [](CTestFrame &f) { return new CColorFilterDlg(&f); });
    plain("CCodingFilterPopup", [](CTestFrame &f) { return new CCodingFilterPopup(&f, 50, 50); });
    plain("CNewCodeListDlg",
          [](CTestFrame &f) { return new CNewCodeListDlg(&f, &f.ImageList16()); });
    plain("CCodeToolbarDlg", [](CTestFrame &f) { return new CCodeToolbarDlg(&f); });
    plain("CNewCodeDlg", [](CTestFrame &f) { return new CNewCodeDlg(&f); });
    plain("CQntCodesDlg", [](CTestFrame &f) { return new CQntCodesDlg(&f); });
    plain("CWordSettingsDlg", [](CTestFrame &f) { return new CWordSettingsDlg(&f); });
    plain("CQntOptionsDlg", [](CTestFrame &f) { return new CQntOptionsDlg(&f); });
    plain("CCOBrowserOptionsDlg", [](CTestFrame &f) { return new CCOBrowserOptionsDlg(&f); });
    plain("CSeqBrowserOptDlg", [](CTestFrame &f) { return new CSeqBrowserOptDlg(&f); });
    plain("CAutoCodeDlg",
          [](CTestFrame &f) { return new CAutoCodeDlg(&f, &f.ImageList16(), true); });
    plain("CSearchDlg", [](CTestFrame &f) { return new CSearchDlg(&f, &f.ImageList16()); });
    plain("CImportPreviewDlg", [this](CTestFrame &f) {
        return new CImportPreviewDlg(&f, dir.path(), 0);
    });
    plain("CTipDlg", [this, &tipSlot](CTestFrame &f) {
        return new CTipDlg(&f, &tipSlot, program);
    });
    // Qt's file dialog as every file prompt of the program runs it, in a
    // desktop font larger than the test platform's, where Qt's own column
    // widths no longer hold the German headings.
    plain("QFileDialog", [this](CTestFrame &f) {
        auto *d = new QFileDialog(&f);
        QFont large = d->font();
        large.setPointSize(large.pointSize() + 4);
        d->setFont(large);
        GuardFileDialog(*d);
        // The detail view is the one with columns, whose headings CheckHeadings measures.
        d->setViewMode(QFileDialog::Detail);
        d->setDirectory(dir.path());
        d->resize(700, 400);
        return d;
    });
    entries.push_back({"CDocPicDlg", [](CTestFrame &f, CTalDoc &, CProfile &p, bool &owned) {
                           owned = true;
                           return new CDocPicDlg(&f, &f.ImageList16(), &p);
                       }});
    entries.push_back({"CLogicalActivationDlg",
                       [](CTestFrame &f, CTalDoc &, CProfile &p, bool &owned) {
                           owned = true;
                           return new CLogicalActivationDlg(&f, {}, &f.ImageList16(), &p);
                       }});
    entries.push_back({"CCodingQueryDlg", [](CTestFrame &f, CTalDoc &d, CProfile &p, bool &owned) {
                           owned = true;
                           return new CCodingQueryDlg(&f, &d.m_options, &f.ImageList16(), &p);
                       }});
    entries.push_back({"CChartBrowserDlg", [](CTestFrame &f, CTalDoc &, CProfile &p, bool &owned) {
                           owned = true;
                           return new CChartBrowserDlg(&f, CHART_CODE_RELATIONS, &f.ImageList16(),
                                                       &f.ImageList16(), &p);
                       }});
    entries.push_back({"CStopListDlg", [](CTestFrame &f, CTalDoc &d, CProfile &, bool &owned) {
                           owned = true;
                           return new CStopListDlg(&f, &d);
                       }});
    entries.push_back({"CQntDicDlg", [](CTestFrame &f, CTalDoc &d, CProfile &p, bool &owned) {
                           owned = true;
                           return new CQntDicDlg(&f, &d, &p);
                       }});
    entries.push_back({"CExchangeAssignDlg",
                       [](CTestFrame &f, CTalDoc &d, CProfile &, bool &owned) {
                           owned = true;
                           // The open project's store serves as both sides of the exchange, which
                           // spares the test a second project.
                           return new CExchangeAssignDlg(&d.m_store, &d.m_store,
                                                         QStringLiteral("Other project"), &f);
                       }});
    // Windows the frame opens and keeps itself.
    entries.push_back({"CMemoDlg", [this](CTestFrame &f, CTalDoc &, CProfile &, bool &owned) {
                           owned = false;
                           // The memo's id is read through `this` at opening time. Nothing is
                           // returned by this route, so the window is fetched from the frame's
                           // tool slot afterwards.
                           f.OpenMemo(memoId, false);
                           return f.GetToolWindow(TOOL_MEMO);
                       }});
    entries.push_back({"CLogbookDlg", [](CTestFrame &f, CTalDoc &, CProfile &, bool &owned) {
                           owned = false;
                           f.OpenLogbook();
                           return f.GetToolWindow(TOOL_LOGBOOK);
                       }});
    entries.push_back({"CModelerDlg", [](CTestFrame &f, CTalDoc &, CProfile &, bool &owned) {
                           owned = false;
                           f.OnModeler();
                           return static_cast<QWidget *>(f.ModelerWindow(true));
                       }});
    // One class shows a different table for each kind of record, so it is opened once per kind.
    // The entries share a name, and their faults appear under the same heading.
    for (int type : {TOPIC_TEXTS, TOPIC_CODEWORDS, TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_SEARCH_HITS,
                     TOPIC_LINK_PAIRS, TOPIC_WORD_RECORDS}) {
        entries.push_back({"COverviewTableDlg",
                           [type](CTestFrame &f, CTalDoc &, CProfile &, bool &owned) {
                               owned = false;
                               return static_cast<QWidget *>(
                                   f.OpenOverview(type, {}, QStringLiteral("x")));
                           }});
    }
    entries.push_back({"CListFindDlg", [&findSlot](CTestFrame &f, CTalDoc &, CProfile &,
                                                   bool &owned) -> QWidget * {
                           owned = true;
                           // The find window needs a list to search, so an overview is opened for
                           // it first. The overview stays with the frame; the test deletes the
                           // find window alone.
                           COverviewTableDlg *overview =
                               f.OpenOverview(TOPIC_TEXTS, {}, QStringLiteral("x"));
                           if (!overview || !overview->List())
                               return nullptr;
                           return new CListFindDlg(overview->List(), 0, 50, 50, 200, &findSlot);
                       }});

    // The inspector itself sees each kind of fault.
    {
        // Each widget below carries one fault, and the exact counts further down depend on it:
        // adding or changing a widget here changes all of them.
        QDialog planted;
        auto *marker = new QLabel(QStringLiteral("@STR118411"), &planted);
        auto *amp = new QLabel(QStringLiteral("&Name:"), &planted);
        auto *button = new QPushButton(QStringLiteral("Open %1"), &planted);
        auto *combo = new QComboBox(&planted);
        combo->addItem(QStringLiteral("Arial"));
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        // A delegate that draws nothing, so the row "Arial" has a text but paints blank.
        struct Blank : QStyledItemDelegate {
            using QStyledItemDelegate::QStyledItemDelegate;
            void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override {}
        };
        combo->setItemDelegate(new Blank(combo));
        auto *cut = new QLabel(QStringLiteral("Niedrigstes Gewicht:"), &planted);
        // Half of what the text asks for is sure to cut it, whatever font the machine has. The
        // check box and the second combo box are narrowed from their own hints in the same way.
        cut->setFixedWidth(cut->sizeHint().width() / 2);
        auto *box = new QCheckBox(QStringLiteral("Place codings and memos anyway"), &planted);
        box->setFixedWidth(box->sizeHint().width() * 2 / 3);
        auto *sizes = new QComboBox(&planted);
        sizes->addItem(QStringLiteral("1200 X 1200"));
        sizes->setFixedWidth(sizes->minimumSizeHint().width() / 2);
        auto *tipped = new QLabel(QStringLiteral("x"), &planted);
        tipped->setToolTip(QStringLiteral("Several &new codes..."));
        // An action added to the dialog is found through the window's own actions; no menu is
        // needed.
        QAction *key = planted.addAction(QStringLiteral("Cut\tShift+Del"));
        (void)key;
        auto *table = new QTreeWidget(&planted);
        table->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Änderungsdatum")});
        // A stretched last column would grow to fill the table, and the 40 pixels set next would
        // not hold.
        table->header()->setStretchLastSection(false);
        table->setColumnWidth(1, 40);
        table->setFixedSize(300, 60);
        QImage strip(64, 16, QImage::Format_RGB32);
        strip.fill(Qt::darkBlue);
        auto *picture = new CFlatIconButton(&planted);
        // Without its pictures the button would report no image width and would not count as a
        // picture button.
        ASSERT_TRUE(picture->SetImageList(strip, QColor(0, 255, 255), 16));
        picture->resize(24, 22);
        int y = 0;
        // Direct children alone are moved; the inner parts of the table and the combo boxes keep
        // the places their owners gave them.
        for (QWidget *w : planted.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            w->move(0, y);
            y += 30;
        }
        planted.resize(400, y);
        planted.show();
        TextInspector inspector(QStringLiteral("planted"), true);
        inspector.CheckWindow(&planted);
        // Called directly because CheckWindow measures headings only in a file dialog or in the
        // program's own lists, and this is a plain tree.
        inspector.CheckHeadings(table->header());
        // Eleven: the raw marker, the label's "&", the placeholder, the blank row, three cut texts
        // (label, check box, combo box), the tip with menu marks, the English key name, the cut
        // heading and the picture without a tip.
        EXPECT_EQ(inspector.Faults().size(), 11) << qPrintable(inspector.Faults().join(u'\n'));
        // Texts with room are left alone.
        cut->setFixedWidth(cut->sizeHint().width());
        box->setFixedWidth(box->sizeHint().width());
        sizes->setFixedWidth(sizes->sizeHint().width());
        table->resizeColumnToContents(1);
        TextInspector fitting(QStringLiteral("fitting"), true);
        fitting.CheckWindow(&planted);
        fitting.CheckHeadings(table->header());
        // The three widened widgets and the widened column drop out, which takes eleven to seven.
        // This shows that a text with enough room is not reported.
        EXPECT_EQ(fitting.Faults().size(), 7) << qPrintable(fitting.Faults().join(u'\n'));
        picture->setToolTip(QStringLiteral("Memo type 1"));
        TextInspector withTip(QStringLiteral("with tip"), true);
        withTip.CheckWindow(&planted);
        // The tip on the picture button takes away one more and leaves six.
        EXPECT_EQ(withTip.Faults().size(), 6) << qPrintable(withTip.Faults().join(u'\n'));
    }
    const QSet<QString> inSources = WindowClassesInSources();
    // Guards the scan itself. If the path or the pattern stopped matching, the set would be empty
    // and the completeness check below would pass without checking anything.
    for (const char *known : {"CSearchDlg", "CMemoDlg", "CListFindDlg", "COneCaseOptionsDlg"})
        EXPECT_TRUE(inSources.contains(QLatin1String(known))) << known;

    // The table is complete: every dialog class of the sources is in it.
    QSet<QString> listed;
    for (const WindowEntry &entry : entries)
        listed.insert(QLatin1String(entry.name));
    // Checked in one direction: a class in the sources must be in the table, while the table may
    // hold others, such as Qt's file dialog.
    for (const QString &name : inSources) {
        if (!ABSTRACT_BASES.contains(name)) {
            EXPECT_TRUE(listed.contains(name))
                << qPrintable(name) << " is a window class the test does not open";
        }
    }

    QStringList faults;
    // The number picks the language in the string database, the bundle and Qt's translations
    // alike: 1 for English, 0 for German. The inspector's German flag is derived from it too.
    for (const auto &[lang, number] : {std::pair{"eng", 1}, std::pair{"ger", 0}}) {
        SCOPED_TRACE(lang);
        CStringDatabase strings;
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), number));
        // Installed before the frame is made, so that texts fetched while the frame is being built
        // are already in this language.
        strings.InstallAsUiStringProvider();
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, number, ProgramString(PROGRAM_STRING_BUILD)).ok);
        // Qt's own texts (the file dialog's headings among them) in the language.
        CInterfaceTranslations qtTexts;
        // Also before the frame and its windows, since they may take texts from Qt as they are
        // built. The object lives to the end of the pass and so outlasts the windows.
        qtTexts.Install(InterfaceLocale(number, QLocale::system()));
        CTestFrame &f = MakeFrame();
        // Each pass starts with a new project, as the file of the pass before is removed at its
        // end.
        OpenProject();
        for (const WindowEntry &entry : entries) {
            bool owned = true;
            QWidget *window = entry.open(f, *doc, profile, owned);
            if (QLatin1String(entry.name) == QLatin1String("CMainFrame"))
                window = &f;
            else if (!window) {
                // A window that does not open fails the test but does not end it; the remaining
                // entries are still looked at.
                ADD_FAILURE() << entry.name << " did not open";
                continue;
            }
            // Showing the window and letting its events run gives the widgets their final sizes.
            // Without this the width checks would measure sizes from before the layout.
            window->show();
            QApplication::processEvents();
            TextInspector inspector(QStringLiteral("%1 (%2)").arg(QLatin1String(entry.name),
                                                                 QLatin1String(lang)),
                                    number == 0);
            inspector.CheckWindow(window);
            // CheckWindow passes over hidden widgets, so the menus are read here whether or not
            // the bar is visible.
            if (window == &f && f.menuBar())
                for (QAction *action : f.menuBar()->actions())
                    inspector.CheckAction(action);
            faults << inspector.Faults();
            // A window the frame keeps is left open and goes with the frame; deleting it here
            // would take it from its owner.
            if (owned && window != &f) {
                window->hide();
                delete window;
            }
            QApplication::processEvents();
        }
        // The order matters: the project is closed while frame and document both exist, then the
        // frame goes, and after it the document it worked on is replaced. The new document is the
        // one the next pass builds its frame on.
        frame->CloseProject();
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        bundle.Unload();
        // Left in place, the file would bring this pass's texts and codes into the next one.
        QFile::remove(ProjectPath());
    }
    // Shared actions, and lists read through both header and view, report the same line several
    // times.
    faults.removeDuplicates();
    // Reported together at the end, so one run shows the faults of both languages.
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
}
