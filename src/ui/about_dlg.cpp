/*
 * Builds the About dialog and the hyperlink labels in it. The dialog's constructor creates the
 * links with empty targets and then gives each its text and control id; OnInitDialog later adds
 * g_versionText to the version label. A left press on a link runs Follow, which settles the
 * target, hands the address to the shared s_opener and recolours the link on success. The link
 * accepts that press, so it does not travel on to the dialog, whose own handler would close it.
 */
#include "ui/about_dlg.h"

#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/bundle_strings.h"
#include "shell/program_strings.h"
#include "ui/control_id.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

std::function<bool(const QUrl &)> CStaticLink::s_opener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

CStaticLink::CStaticLink(const QString &target, QWidget *parent)
    : QLabel(parent), m_link(target), m_color(QColor::fromRgb(COLOR_UNVISITED))
{
    setCursor(Qt::PointingHandCursor);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    ApplyColor();
}

void CStaticLink::ApplyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color);
    setPalette(palette);
}

bool CStaticLink::Follow()
{
    // Settled only now because the control id and the text are both set after construction; the
    // result stays in m_link for later clicks.
    if (m_link.isEmpty()) {
        m_link = LoadBundleString(::ControlId(this));
        if (m_link.isEmpty())
            m_link = text();
    }
    // Only web addresses: a link never starts a program or opens a local file.
    const QString address = WebAddressOfLink(m_link);
    // An empty address or an unset opener ends in the beep as well, and the colour changes only
    // once the opener reports success.
    if (!address.isEmpty() && s_opener && s_opener(QUrl(address))) {
        m_color = QColor::fromRgb(COLOR_VISITED);
        ApplyColor();
        update();
        return true;
    }
    QApplication::beep();
    return false;
}

void CStaticLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Follow();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

CAboutDlg::CAboutDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(UiString(29510));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);

    auto *product = new QLabel(ProgramString(PROGRAM_STRING_TITLE), this);
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product);

    m_pVersion = new QLabel(UiString(29511), this);
    SetControlId(m_pVersion, IDC_VERSION);
    layout->addWidget(m_pVersion);
    auto *description = new QLabel(UiString(29512), this);
    description->setWordWrap(true);
    layout->addWidget(description);

    auto *web = new CStaticLink(QString(), this);
    web->setText(UiString(29513));
    SetControlId(web, IDC_LINK_WEB);
    layout->addWidget(web);
    auto *support = new CStaticLink(QString(), this);
    support->setText(UiString(29514));
    SetControlId(support, IDC_LINK_SUPPORT);
    layout->addWidget(support);

    auto *copyright = new QLabel(UiString(29515), this);
    layout->addWidget(copyright);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(UiString(29516), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

QString CAboutDlg::VersionText() const
{
    return m_pVersion->text();
}

bool CAboutDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    // Appends to the localized label, so VersionText lacks the version until this has run, and a
    // second run would add it again.
    m_pVersion->setText(m_pVersion->text() + u' ' + g_versionText);
    return true;
}

void CAboutDlg::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the dialog's own surface close it; controls take theirs.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // The result 0 equals QDialog::Rejected, whereas the button set up in the constructor ends
        // the dialog with Accepted.
        done(0);
        event->accept();
        return;
    }
    CLocalizedDialog::mousePressEvent(event);
}
