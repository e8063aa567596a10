/*
 * Asks for a variable's name and, in new mode, its type. The caller sets the public members before
 * opening; OnInitDialog loads them into the controls, and each edit runs OnNameChanged, which
 * enables OK only for a name that is not empty and not in use. accept relies on that button state.
 * m_type follows the selection at once, even if the dialog is then cancelled, while the edited
 * name reaches m_name only in accept.
 */
#include "ui/variable_name_dlg.h"

#include "data/field_def.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

bool IsVariableNameInUse(const QString &name, const QStringList &namesInUse)
{
    const QString trimmed = name.trimmed();
    for (const QString &used : namesInUse) {
        if (EqualIgnoringCase(used.trimmed(), trimmed))
            return true;
    }
    return false;
}

QPoint ClampDialogPosition(QPoint at, QSize size, const QRect &screen)
{
    QPoint p = at;
    // left() + width() is the first column outside the screen; QRect::right() would be one less. A
    // 310 x 100 dialog asked at (1800, 1000) on a 1920 x 1040 screen at (0, 0) is 190 and 60 over
    // and goes to (1610, 940).
    const int overRight = p.x() + size.width() - (screen.left() + screen.width());
    if (overRight > 0)
        p.rx() -= overRight;
    const int overBottom = p.y() + size.height() - (screen.top() + screen.height());
    if (overBottom > 0)
        p.ry() -= overBottom;
    return p;
}

CVariableNameDlg::CVariableNameDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR57730"));
    m_edit = new QLineEdit(this);
    m_edit->setMaxLength(NAME_LIMIT);
    m_combo = new CFlatComboBox(Qt::white, this);
    m_typeName = new QLabel(this);
    m_ok = new CFlatIconButton(this);
    m_cancel = new CFlatIconButton(this);
    m_ok->setText(QStringLiteral("@STR57345"));
    m_cancel->setText(QStringLiteral("@STR57346"));
    SetControlId(m_edit, NAME_ID);
    SetControlId(m_combo, TYPE_ID);
    SetControlId(m_typeName, TYPE_NAME_ID);
    SetControlId(m_ok, 1);
    SetControlId(m_cancel, 2);
    m_edit->setGeometry(10, 11, 200, 22);
    m_combo->setGeometry(10, 40, 200, 24);
    // Lies over the type box on purpose: OnInitDialog shows just one of the two.
    m_typeName->setGeometry(10, 40, 200, 22);
    m_ok->setGeometry(220, 10, 80, 24);
    m_cancel->setGeometry(220, 40, 80, 24);
    setFixedSize(310, 74);
    connect(m_edit, &QLineEdit::textChanged, this, &CVariableNameDlg::OnNameChanged);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &CVariableNameDlg::OnTypeChanged);
    connect(m_ok, &QAbstractButton::clicked, this, &CVariableNameDlg::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CVariableNameDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont)
        m_edit->setFont(*g_guiFont);
    m_name = m_name.left(NAME_LIMIT);
    m_edit->setText(m_name);
    m_edit->selectAll();
    // Called directly because setText emits no signal when the text stays the same, as with an
    // empty name, and OK would then keep a wrong state.
    OnNameChanged();
    if (m_newMode) {
        setWindowTitle(UiString(57730));
        m_typeName->hide();
        m_combo->show();
        // The first item added to an empty box becomes current and would run OnTypeChanged in the
        // middle of filling; m_type is set by hand below instead.
        m_combo->blockSignals(true);
        m_combo->clear();
        QList<int> types;
        QStringList names;
        GetFieldTypeList(types, names);
        for (int i = 0; i < types.size(); ++i)
            m_combo->addItem(names.value(i), types[i]);
        m_combo->setCurrentIndex(types.isEmpty() ? -1 : 0);
        m_combo->blockSignals(false);
        m_type = types.isEmpty() ? 0 : types.first();
    } else {
        setWindowTitle(UiString(57731));
        m_combo->hide();
        m_typeName->show();
        m_typeName->setText(GetFieldTypeName(m_type));
    }
    if (m_position != QPoint(0, 0)) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        move(ClampDialogPosition(m_position, frameSize(), area));
    }
    m_edit->setFocus();
    return true;
}

void CVariableNameDlg::OnNameChanged()
{
    const QString name = m_edit->text().left(NAME_LIMIT).trimmed();
    // When renaming, the variable's own name gets no exception: if m_namesInUse holds it, OK stays
    // disabled until the text changes.
    m_ok->setEnabled(!name.isEmpty() && !IsVariableNameInUse(name, m_namesInUse));
}

void CVariableNameDlg::OnTypeChanged()
{
    const int index = m_combo->currentIndex();
    // Index -1 means no selection; the last type is kept.
    if (index >= 0)
        m_type = m_combo->itemData(index).toInt();
}

void CVariableNameDlg::keyPressEvent(QKeyEvent *event)
{
    // OK is no push button, so the dialog has no default button: Enter in
    // the name or the type box presses OK itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted even while OK is disabled, so that Enter then does nothing further.
        event->accept();
        accept();
        return;
    }
    CLocalizedDialog::keyPressEvent(event);
}

void CVariableNameDlg::accept()
{
    // Enter calls this without a click, so the disabled button alone would not stop an empty or
    // used name.
    if (!m_ok->isEnabled())
        return;
    // Cut and trimmed as in OnNameChanged, so the name returned is the one that was checked.
    m_name = m_edit->text().left(NAME_LIMIT).trimmed();
    QDialog::accept();
}
