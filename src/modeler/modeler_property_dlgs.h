#pragma once

#include "modeler/map_link.h"
#include "modeler/map_node.h"
#include "ui/localized_dialog.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The values the node property dialog edits, as the dialog shows them.
struct NodePropertyValues {
    QString text;
    std::uint32_t border = 0, fill = 0, textColor = 0, textBoxFill = 0, textBoxBorder = 0;
    bool textBox = false, shadow = false, textBoxShadow = false, showSymbol = true, showBounds = false;
    QString picturePath;
    QString fontName; // empty: no face chosen
    int fontSize = 10;
    int widthFactor = 10;
    int borderWidth = 3;
    int shape = SHAPE_ELLIPSE;
    bool shapeEditable = true;
    QString linkFile;
    int pictureSize = 1;
    QString geoLink;
};

// Whole numbers are cut toward zero, as the dialog's edits show them.
NodePropertyValues NodePropertiesOf(const MapNode &node);
// Writes accepted values back: the font size becomes the whole number, the
// text width factor is held to 1..99, the border width changes only when
// its field changed (then held to 1..9999), the shape only of free nodes,
// the font face only when one was chosen.
void WriteNodeProperties(const NodePropertyValues &values, MapNode &node);

// The values of the link property dialog; arrows as stored (0, 1, 2, 3).
struct LinkPropertyValues {
    QString label;
    std::uint32_t line = 0, textColor = 0, labelFill = 0, labelBorder = 0;
    bool labelBox = false, labelShadow = true;
    QString fontName;
    int width = 1;
    int dashStyle = 0;
    int arrows = 0;
};
LinkPropertyValues LinkPropertiesOf(const MapLink &link);
void WriteLinkProperties(const LinkPropertyValues &values, MapLink &link);
// The radio button (0..3) of an arrow style and back: none, target, source, both.
int ArrowButtonOf(int arrows);
int ArrowsOfButton(int button);
// A colour chosen in the colour dialog is stored opaque.
inline std::uint32_t OpaqueColor(std::uint32_t argb) { return argb | 0xFF000000u; }

// Asks for a colour starting from the given one; false when cancelled.
// Tests replace it.
using ColorChooser = std::function<bool(QWidget *, std::uint32_t &)>;
bool ChooseColorDefault(QWidget *parent, std::uint32_t &argb);

// The picture size list of the node and options dialogs: whole, 300, 600, 1200.
void FillPictureSizeList(QComboBox *list, int sizeClass);

// The look of one node: text, colours, flags, picture, font, shape, linked files.
class CNodePropertiesDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 239;
    CNodePropertiesDlg(const NodePropertyValues &values, const QStringList &fontNames, QWidget *parent = nullptr);

    NodePropertyValues m_values;
    ColorChooser m_chooseColor = ChooseColorDefault;

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    void OnColor(int button);
    QStringList m_fontNames;
    int m_fontSubstitute = -1; // the list row standing in for a face not installed
    QLineEdit *m_text, *m_picture, *m_fontSize, *m_linkFile, *m_geoLink;
    QSpinBox *m_widthFactor, *m_borderWidth;
    QCheckBox *m_checks[5];
    QComboBox *m_fonts, *m_shapes, *m_sizes;
};

// The look of one link: label, colours, font, width, dashes, arrow heads.
class CLinkPropertiesDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 240;
    CLinkPropertiesDlg(const LinkPropertyValues &values, const QStringList &fontNames, QWidget *parent = nullptr);

    LinkPropertyValues m_values;
    ColorChooser m_chooseColor = ChooseColorDefault;

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    void OnColor(int button);
    QStringList m_fontNames;
    int m_fontSubstitute = -1; // the list row standing in for a face not installed
    QLineEdit *m_label;
    QCheckBox *m_box, *m_shadow;
    class QRadioButton *m_arrows[4];
    QComboBox *m_fonts, *m_dashes, *m_widths;
};

// The modeler's options: snapping to the grid and the picture size of new nodes.
class CModelerOptDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 3128;
    explicit CModelerOptDlg(QWidget *parent = nullptr);

    bool m_bGridOn = false;
    int m_nPictureSize = 1;

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    QCheckBox *m_grid;
    QComboBox *m_sizes;
};
