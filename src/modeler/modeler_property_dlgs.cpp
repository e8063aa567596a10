/*
 * Carries the properties of nodes and links, and the canvas options, through dialogs.
 * NodePropertiesOf and LinkPropertiesOf copy an item into a plain struct, the dialog edits its own
 * copy, and the Write functions put a struct back into an item, applying the last limits. Every
 * dialog creates its controls in the constructor, fills them in OnInitDialog and reads them in
 * accept(). Colours have no field to be read from, so the node and link dialogs store them in
 * their struct as soon as one is chosen. A list with nothing selected leaves the stored value as
 * it is.
 */
#include "modeler/modeler_property_dlgs.h"

#include "platform/ui_strings.h"
#include "ui/control_id.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int STR_SHAPE_ELLIPSE = 101051;
constexpr int STR_SHAPE_RECTANGLE = 101052;
constexpr int STR_SHAPE_ROUNDED = 101053;
constexpr int STR_WHOLE_PICTURE = 101060;
constexpr int STR_DASH_SOLID = 1053;

// Drops the fraction, so 2.9 becomes 2. The clamp comes before the conversion because turning a
// float that doesn't fit into an int is undefined; infinities and NaN give 0.
int Cut(float v)
{
    return std::isfinite(v) ? int(std::trunc(std::clamp(v, -1e9f, 1e9f))) : 0;
}

// A spin box whose arrows keep to a range while the edit takes any whole
// number as typed: the dialog bounds it at OK, so 150 typed for a limit of
// 99 becomes 99, not the 15 that fitted before the last key was refused.
class CBoundAtOkSpinBox : public QSpinBox
{
public:
    CBoundAtOkSpinBox(int low, int high, QWidget *parent) : QSpinBox(parent), m_low(low), m_high(high)
    {
        // Wide enough not to refuse a number while it is typed, and still within an int. The real
        // limits are m_low and m_high, which only the arrows follow.
        setRange(-999999999, 999999999);
    }

    void stepBy(int steps) override
    {
        // The sum is made in 64 bits so that a large step can't overflow. After 150 was typed for
        // a limit of 99, one step down gives 149 and lands on 99.
        setValue(int(std::clamp<qint64>(qint64(value()) + steps, m_low, m_high)));
        selectAll();
    }

protected:
    // A text that is no whole number (an emptied field, a lone sign) stays
    // as typed for OK to refuse; the spin box would quietly put its last
    // value back when the field loses focus or takes Enter.
    void focusOutEvent(QFocusEvent *event) override
    {
        if (hasAcceptableInput()) {
            QSpinBox::focusOutEvent(event);
            return;
        }
        // The line edit needs the event to stop looking focused. QSpinBox's own handler is passed
        // over, as it is the one that would replace the text.
        lineEdit()->event(event);
        QWidget::focusOutEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !hasAcceptableInput()) {
            event->ignore(); // the dialog's OK takes it
            return;
        }
        QSpinBox::keyPressEvent(event);
    }

    // Uses the real limits, because QSpinBox would go by the wide range set in the constructor and
    // leave both arrows active at 1 or 99.
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() > m_low)
            enabled |= StepDownEnabled;
        if (value() < m_high)
            enabled |= StepUpEnabled;
        return enabled;
    }

private:
    int m_low, m_high;
};

// Labels carry no control id, so the dialog's pass over its controls does
// not reach them: they take their text at once.
QLabel *Label(int stringId, QWidget *parent)
{
    return new QLabel(UiString(stringId), parent);
}

// The text is a marker with the string's number, such as @STR57345, left for the dialog's pass
// over its controls to replace.
QPushButton *Button(int stringId, int controlId, QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("@STR%1").arg(stringId), parent);
    SetControlId(b, controlId);
    return b;
}

// Fills the list and selects the stored face. A face that is not installed
// is drawn with the family the font system puts in its place: that one is
// shown. Answers the index shown in place of the stored face, -1 for none.
int SelectFont(QComboBox *list, const QStringList &names, const QString &face)
{
    list->addItems(names);
    const int index = int(names.indexOf(face));
    // A face in the list is simply selected. An empty face isn't looked up as a font, since the
    // font system would offer a family for it that nobody stored.
    if (index >= 0 || face.isEmpty()) {
        list->setCurrentIndex(index);
        return -1;
    }
    const QString drawn = QFontInfo(QFont(face)).family();
    int shown = int(names.indexOf(drawn));
    if (shown < 0 && !drawn.isEmpty()) {
        list->addItem(drawn);
        shown = list->count() - 1;
    }
    list->setCurrentIndex(shown);
    return shown;
}

// The face to store: the stored one while the list still shows its stand-in.
QString ChosenFont(const QComboBox *list, int substitute, const QString &stored)
{
    // With nothing selected the answer is empty, which the Write functions take as keeping the
    // item's font. A substitute of -1 can't match here, because negative indexes have already been
    // dealt with.
    const int index = list->currentIndex();
    if (index < 0)
        return QString();
    return index == substitute ? stored : list->currentText();
}

QHBoxLayout *OkCancel(CLocalizedDialog *dialog)
{
    auto *row = new QHBoxLayout;
    auto *ok = Button(57345, 1, dialog);
    auto *cancel = Button(57346, 2, dialog);
    ok->setDefault(true);
    // QDialog::accept is virtual, so the click runs the dialog's own accept(), which reads the
    // fields before closing.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
} // namespace

// -- values ------------------------------------------------------------------

NodePropertyValues NodePropertiesOf(const MapNode &n)
{
    NodePropertyValues v;
    v.text = n.m_strText;
    v.border = n.m_crBorder;
    v.fill = n.m_crFill;
    v.textColor = n.m_crText;
    v.textBoxFill = n.m_crTextBoxFill;
    v.textBoxBorder = n.m_crTextBoxBorder;
    v.textBox = n.m_bTextBox;
    v.shadow = n.m_bShadow;
    v.textBoxShadow = n.m_bTextBoxShadow;
    v.showSymbol = n.m_bShowSymbol;
    v.showBounds = n.m_bShowBounds;
    v.picturePath = n.m_strPicturePath;
    v.fontName = n.m_strFontName;
    v.fontSize = Cut(n.m_fFontSize);
    v.widthFactor = Cut(n.m_fTextWidthFactor);
    // The fields show whole numbers. WriteNodeProperties cuts the node's width in the same way to
    // find out whether the user changed it.
    v.borderWidth = Cut(n.m_fBorderWidth);
    v.shape = n.m_nShape;
    v.shapeEditable = n.HasEditableShape();
    v.linkFile = n.m_strLinkFile;
    v.pictureSize = n.m_nPictureSize;
    v.geoLink = n.m_strGeoLink;
    return v;
}

// Applies the limits that the dialog's fields leave open, so a struct filled elsewhere is bounded
// too.
void WriteNodeProperties(const NodePropertyValues &v, MapNode &n)
{
    n.m_strText = v.text;
    n.m_crBorder = v.border;
    n.m_crFill = v.fill;
    n.m_crText = v.textColor;
    n.m_crTextBoxFill = v.textBoxFill;
    n.m_crTextBoxBorder = v.textBoxBorder;
    n.m_bShadow = v.shadow;
    n.m_bTextBox = v.textBox;
    n.m_bTextBoxShadow = v.textBoxShadow;
    // Text, font and width all change the node's measured bounds, so they have to be worked out
    // again.
    n.m_bLayoutDirty = true;
    n.m_strPicturePath = v.picturePath;
    if (!v.fontName.isEmpty())
        n.m_strFontName = v.fontName;
    n.m_bShowSymbol = v.showSymbol;
    n.m_bShowBounds = v.showBounds;
    n.m_fFontSize = float(v.fontSize);
    // Here 150 becomes 99 and 0 becomes 1.
    n.m_fTextWidthFactor = float(std::clamp(v.widthFactor, 1, 99));
    // Written only when the whole number differs: a border of 1.5 is shown as 1 and stays 1.5 if
    // the field is left alone, while typing 2 stores 2.
    if (v.borderWidth != Cut(n.m_fBorderWidth))
        n.m_fBorderWidth = float(std::clamp(v.borderWidth, 1, 9999));
    // The node itself is asked, not the flag in the struct, so a symbol that belongs to an object
    // can't be overwritten.
    if (n.HasEditableShape())
        n.m_nShape = v.shape;
    n.m_strLinkFile = v.linkFile;
    n.m_nPictureSize = v.pictureSize;
    n.m_strGeoLink = v.geoLink;
}

LinkPropertyValues LinkPropertiesOf(const MapLink &l)
{
    LinkPropertyValues v;
    v.label = l.m_strLabel;
    v.line = l.m_crLine;
    v.textColor = l.m_crText;
    v.labelFill = l.m_crLabelFill;
    v.labelBorder = l.m_crLabelBorder;
    v.labelBox = l.m_bLabelBox;
    v.labelShadow = l.m_bLabelShadow;
    v.fontName = l.m_strFontName;
    v.width = l.m_nWidth;
    v.dashStyle = l.m_nDashStyle;
    v.arrows = l.m_nArrows;
    return v;
}

void WriteLinkProperties(const LinkPropertyValues &v, MapLink &l)
{
    l.m_strLabel = v.label;
    l.m_crLine = v.line;
    l.m_bLabelBox = v.labelBox;
    l.m_bLabelShadow = v.labelShadow;
    l.m_crText = v.textColor;
    l.m_crLabelFill = v.labelFill;
    l.m_crLabelBorder = v.labelBorder;
    if (!v.fontName.isEmpty())
        l.m_strFontName = v.fontName;
    // A line is at least 1 wide, so 0 or a negative width is stored as 1.
    l.m_nWidth = v.width > 0 ? v.width : 1;
    l.m_nDashStyle = v.dashStyle;
    // The way through the button number keeps 0 to 3 as they are and turns any other value into 0.
    l.m_nArrows = ArrowsOfButton(ArrowButtonOf(v.arrows));
}

// The radio buttons stand in another order than the stored values: 2 and 3 are swapped.
// ArrowsOfButton is the inverse, and the two must be changed together. Unknown values select the
// first button, so the result can always index the four buttons.
int ArrowButtonOf(int arrows)
{
    switch (arrows) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    default: return 0;
    }
}

int ArrowsOfButton(int button)
{
    static const int arrows[] = {0, 1, 3, 2};
    return button >= 0 && button < 4 ? arrows[button] : 0;
}

bool ChooseColorDefault(QWidget *parent, std::uint32_t &argb)
{
    // The dialog starts from the colour without its alpha.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(argb & 0xFFFFFFu), parent);
    // A cancelled colour dialog gives an invalid colour; the caller's value then stays untouched.
    if (!chosen.isValid())
        return false;
    argb = OpaqueColor(chosen.rgb());
    return true;
}

// Appends to the list, so it is meant to run once for each dialog. Every entry's data equals its
// position, which is why the size class can serve directly as the index; a class outside 0 to 3
// selects nothing.
void FillPictureSizeList(QComboBox *list, int sizeClass)
{
    list->addItem(UiString(STR_WHOLE_PICTURE), 0);
    list->addItem(QStringLiteral("300 X 300"), 1);
    list->addItem(QStringLiteral("600 X 600"), 2);
    list->addItem(QStringLiteral("1200 X 1200"), 3);
    list->setCurrentIndex(sizeClass >= 0 && sizeClass <= 3 ? sizeClass : -1);
    // The list is filled when the dialog opens: it grows to its longest entry.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMinimumWidth(list->sizeHint().width());
}

// -- node dialog -------------------------------------------------------------

CNodePropertiesDlg::CNodePropertiesDlg(const NodePropertyValues &values, const QStringList &fontNames,
                                       QWidget *parent)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_values(values), m_fontNames(fontNames)
{
    setWindowTitle(QStringLiteral("@STR101994"));
    auto *form = new QFormLayout;
    m_text = new QLineEdit(this);
    SetControlId(m_text, 1017);
    form->addRow(Label(101997, this), m_text);
    m_fonts = new QComboBox(this);
    SetControlId(m_fonts, 1054);
    form->addRow(Label(102007, this), m_fonts);
    m_fontSize = new QLineEdit(this);
    // The validator keeps letters out but lets an empty field pass as unfinished input, so
    // accept() checks the number once more.
    m_fontSize->setValidator(new QIntValidator(0, 9999, m_fontSize));
    SetControlId(m_fontSize, 101);
    form->addRow(Label(102004, this), m_fontSize);
    m_widthFactor = new CBoundAtOkSpinBox(1, 99, this);
    SetControlId(m_widthFactor, 1176);
    form->addRow(Label(102005, this), m_widthFactor);
    m_borderWidth = new CBoundAtOkSpinBox(1, 9999, this);
    SetControlId(m_borderWidth, 1178);
    form->addRow(Label(102006, this), m_borderWidth);
    m_shapes = new QComboBox(this);
    SetControlId(m_shapes, 1055);
    form->addRow(Label(102008, this), m_shapes);
    m_picture = new QLineEdit(this);
    SetControlId(m_picture, 100);
    form->addRow(Label(102003, this), m_picture);
    m_sizes = new QComboBox(this);
    SetControlId(m_sizes, 1056);
    form->addRow(Label(102009, this), m_sizes);
    m_linkFile = new QLineEdit(this);
    SetControlId(m_linkFile, 102);
    form->addRow(Label(102010, this), m_linkFile);
    m_geoLink = new QLineEdit(this);
    SetControlId(m_geoLink, 199);
    form->addRow(Label(102011, this), m_geoLink);

    auto *checks = new QGridLayout;
    // The order of these five boxes is shared with the flags arrays in OnInitDialog and accept();
    // a change in one place must be made in all of them.
    const int checkStrings[5] = {101998, 101999, 102000, 102001, 102002};
    const int checkIds[5] = {1085, 1086, 1087, 1088, 1089};
    for (int i = 0; i < 5; ++i) {
        m_checks[i] = new QCheckBox(QStringLiteral("@STR%1").arg(checkStrings[i]), this);
        SetControlId(m_checks[i], checkIds[i]);
        // Two boxes to a row: box 3 goes to row 1, column 1.
        checks->addWidget(m_checks[i], i / 2, i % 2);
    }
    auto *colours = new QHBoxLayout;
    // The button's number is its control id, picks its text and tells OnColor what to change:
    // button 5 takes string 102014. The lambda needs its own copy of b, as the loop variable is
    // gone when the click comes.
    for (int b = 3; b <= 7; ++b) {
        auto *button = Button(102012 + b - 3, b, this);
        connect(button, &QPushButton::clicked, this, [this, b] { OnColor(b); });
        colours->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(checks);
    layout->addLayout(colours);
    layout->addLayout(OkCancel(this));
}

bool CNodePropertiesDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    const NodePropertyValues &v = m_values;
    m_text->setText(v.text);
    m_fontSize->setText(QString::number(v.fontSize));
    m_widthFactor->setValue(v.widthFactor);
    m_borderWidth->setValue(v.borderWidth);
    m_picture->setText(v.picturePath);
    m_linkFile->setText(v.linkFile);
    m_geoLink->setText(v.geoLink);
    // Same order as checkStrings and checkIds in the constructor.
    const bool flags[5] = {v.textBox, v.shadow, v.textBoxShadow, v.showSymbol, v.showBounds};
    for (int i = 0; i < 5; ++i)
        m_checks[i]->setChecked(flags[i]);
    m_fontSubstitute = SelectFont(m_fonts, m_fontNames, v.fontName);
    if (v.shapeEditable) {
        m_shapes->addItem(UiString(STR_SHAPE_ELLIPSE), int(SHAPE_ELLIPSE));
        m_shapes->addItem(UiString(STR_SHAPE_RECTANGLE), int(SHAPE_RECTANGLE));
        m_shapes->addItem(UiString(STR_SHAPE_ROUNDED), int(SHAPE_ROUNDED));
        // A shape that is none of the three is not found and leaves the list without a selection;
        // accept() then keeps the stored shape.
        m_shapes->setCurrentIndex(m_shapes->findData(v.shape));
    } else {
        // Object nodes keep the symbol of their object.
        m_shapes->setEnabled(false);
    }
    FillPictureSizeList(m_sizes, v.pictureSize);
    return true;
}

// The targets follow the button numbers from 3 on, so button 4 changes the fill.
void CNodePropertiesDlg::OnColor(int button)
{
    std::uint32_t *targets[5] = {&m_values.border, &m_values.fill, &m_values.textColor, &m_values.textBoxFill,
                                 &m_values.textBoxBorder};
    if (button < 3 || button > 7)
        return;
    // The chooser works on a copy, so a cancelled choice changes nothing even if it wrote to its
    // argument.
    std::uint32_t colour = *targets[button - 3];
    if (m_chooseColor && m_chooseColor(this, colour))
        *targets[button - 3] = OpaqueColor(colour);
}

void CNodePropertiesDlg::accept()
{
    bool ok = false;
    const int fontSize = m_fontSize->text().trimmed().toInt(&ok);
    // The first wrong field in the order font size, text width, border width is remembered, and it
    // gets the focus after the message. Nothing is written to m_values before all three are in
    // order.
    QWidget *wrong = !ok || fontSize < 0 ? m_fontSize : nullptr;
    for (QSpinBox *box : {m_widthFactor, m_borderWidth})
        if (!wrong && !box->hasAcceptableInput())
            wrong = box;
    if (wrong) {
        // The number is refused and the dialog stays open.
        QMessageBox::warning(this, windowTitle(), UiString(102032));
        wrong->setFocus();
        return;
    }
    // Makes value() agree with the text as typed, since Enter can trigger OK while the field still
    // has the focus.
    m_widthFactor->interpretText();
    m_borderWidth->interpretText();
    NodePropertyValues &v = m_values;
    v.fontName = ChosenFont(m_fonts, m_fontSubstitute, m_values.fontName);
    // For object nodes the list is disabled and empty, so their shape passes through unchanged.
    if (m_shapes->isEnabled() && m_shapes->currentIndex() >= 0)
        v.shape = m_shapes->currentData().toInt();
    if (m_sizes->currentIndex() >= 0)
        v.pictureSize = m_sizes->currentData().toInt();
    v.text = m_text->text();
    v.fontSize = fontSize;
    // May still lie outside 1 to 99 here; WriteNodeProperties brings it into range.
    v.widthFactor = m_widthFactor->value();
    v.borderWidth = m_borderWidth->value();
    v.picturePath = m_picture->text();
    v.linkFile = m_linkFile->text();
    v.geoLink = m_geoLink->text();
    bool *flags[5] = {&v.textBox, &v.shadow, &v.textBoxShadow, &v.showSymbol, &v.showBounds};
    for (int i = 0; i < 5; ++i)
        *flags[i] = m_checks[i]->isChecked();
    QDialog::accept();
}

// -- link dialog -------------------------------------------------------------

CLinkPropertiesDlg::CLinkPropertiesDlg(const LinkPropertyValues &values, const QStringList &fontNames,
                                       QWidget *parent)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_values(values), m_fontNames(fontNames)
{
    setWindowTitle(QStringLiteral("@STR101995"));
    auto *form = new QFormLayout;
    m_label = new QLineEdit(this);
    SetControlId(m_label, 1017);
    form->addRow(Label(102017, this), m_label);
    m_fonts = new QComboBox(this);
    SetControlId(m_fonts, 1054);
    form->addRow(Label(102007, this), m_fonts);
    m_dashes = new QComboBox(this);
    SetControlId(m_dashes, 1055);
    form->addRow(Label(102024, this), m_dashes);
    m_widths = new QComboBox(this);
    SetControlId(m_widths, 1060);
    form->addRow(Label(102025, this), m_widths);
    m_box = new QCheckBox(QStringLiteral("@STR102018"), this);
    SetControlId(m_box, 1085);
    m_shadow = new QCheckBox(QStringLiteral("@STR102019"), this);
    SetControlId(m_shadow, 1087);
    auto *arrows = new QVBoxLayout;
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_arrows[i] = new QRadioButton(QStringLiteral("@STR%1").arg(102020 + i), this);
        SetControlId(m_arrows[i], 1056 + i);
        // The button's position is also the number that ArrowButtonOf and ArrowsOfButton work
        // with.
        group->addButton(m_arrows[i], i);
        arrows->addWidget(m_arrows[i]);
    }
    auto *colours = new QHBoxLayout;
    // The same numbers as in the node dialog, without 4, as a link has no fill of its own. Texts
    // and numbers are matched by position in the two arrays.
    const int buttons[4] = {3, 5, 6, 7};
    const int strings[4] = {102026, 102014, 102027, 102028};
    for (int i = 0; i < 4; ++i) {
        const int b = buttons[i];
        auto *button = Button(strings[i], b, this);
        connect(button, &QPushButton::clicked, this, [this, b] { OnColor(b); });
        colours->addWidget(button);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_box);
    layout->addWidget(m_shadow);
    layout->addLayout(arrows);
    layout->addLayout(colours);
    layout->addLayout(OkCancel(this));
}

bool CLinkPropertiesDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    m_label->setText(m_values.label);
    m_box->setChecked(m_values.labelBox);
    m_shadow->setChecked(m_values.labelShadow);
    m_arrows[ArrowButtonOf(m_values.arrows)]->setChecked(true);
    m_fontSubstitute = SelectFont(m_fonts, m_fontNames, m_values.fontName);
    // Relies on the three dash names having consecutive string numbers; the entry's data is the
    // dash style itself.
    for (int i = 0; i < 3; ++i)
        m_dashes->addItem(UiString(STR_DASH_SOLID + i), i);
    m_dashes->setCurrentIndex(m_dashes->findData(m_values.dashStyle));
    for (int w = 1; w <= 10; ++w)
        m_widths->addItem(QString::number(w));
    // A stored width above 10 isn't in the list and selects nothing, and accept() then keeps it: a
    // link 14 wide stays 14 until another width is picked.
    m_widths->setCurrentIndex(m_widths->findText(QString::number(m_values.width)));
    return true;
}

void CLinkPropertiesDlg::OnColor(int button)
{
    // A number without a colour gives null, and then the chooser isn't opened at all.
    std::uint32_t *target = button == 3   ? &m_values.line
                            : button == 5 ? &m_values.textColor
                            : button == 6 ? &m_values.labelFill
                            : button == 7 ? &m_values.labelBorder
                                          : nullptr;
    std::uint32_t colour = target ? *target : 0;
    if (target && m_chooseColor && m_chooseColor(this, colour))
        *target = OpaqueColor(colour);
}

void CLinkPropertiesDlg::accept()
{
    LinkPropertyValues &v = m_values;
    v.fontName = ChosenFont(m_fonts, m_fontSubstitute, m_values.fontName);
    if (m_dashes->currentIndex() >= 0)
        v.dashStyle = m_dashes->currentData().toInt();
    v.width = m_widths->currentIndex() >= 0 ? m_widths->currentText().toInt() : v.width;
    v.label = m_label->text();
    v.labelBox = m_box->isChecked();
    v.labelShadow = m_shadow->isChecked();
    // Should no button be checked, the stored arrows stay.
    for (int i = 0; i < 4; ++i) {
        if (m_arrows[i]->isChecked())
            v.arrows = ArrowsOfButton(i);
    }
    QDialog::accept();
}

// -- options -----------------------------------------------------------------

CModelerOptDlg::CModelerOptDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR101996"));
    m_grid = new QCheckBox(QStringLiteral("@STR102029"), this);
    SetControlId(m_grid, 1171);
    m_sizes = new QComboBox(this);
    SetControlId(m_sizes, 1056);
    auto *form = new QFormLayout;
    form->addRow(Label(102030, this), m_sizes);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(form);
    layout->addLayout(OkCancel(this));
}

bool CModelerOptDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    // m_bGridOn and m_nPictureSize carry the settings both ways: they must be set before the
    // dialog opens, and they change only in accept(), so Cancel leaves them as they were.
    m_grid->setChecked(m_bGridOn);
    FillPictureSizeList(m_sizes, m_nPictureSize);
    return true;
}

void CModelerOptDlg::accept()
{
    if (m_sizes->currentIndex() >= 0)
        m_nPictureSize = m_sizes->currentData().toInt();
    m_bGridOn = m_grid->isChecked();
    QDialog::accept();
}
