#pragma once

#include "ui/localized_dialog.h"

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <functional>

// A static text that works as a hyperlink: underlined, blue until it has been
// followed once and purple afterwards, with the hand cursor. Only web
// addresses (http, https) are opened; anything else only beeps.
class CStaticLink : public QLabel
{
    Q_OBJECT
public:
    static constexpr QRgb COLOR_UNVISITED = 0x0000FF; // as QRgb: blue
    static constexpr QRgb COLOR_VISITED = 0x800080;

    // An empty target is taken, on the first click, from the bundle string
    // whose number is the control id, else from the visible text.
    explicit CStaticLink(const QString &target = QString(), QWidget *parent = nullptr);

    QString Target() const { return m_link; }
    QColor TextColor() const { return m_color; }

    // Follows the link as a click does; true when it was opened.
    bool Follow();

    // Opens an address; replaced by tests. The default refuses everything
    // but http and https addresses.
    static std::function<bool(const QUrl &)> s_opener;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ApplyColor();

    QString m_link;
    QColor m_color;
};

// The About dialog: the product, its version and two links. A click anywhere
// outside its controls closes it.
class CAboutDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 117;
    enum ControlIds { IDC_VERSION = 1109, IDC_LINK_WEB = 1024, IDC_LINK_SUPPORT = 1025 };

    explicit CAboutDlg(QWidget *parent = nullptr);

    QString VersionText() const;

protected:
    bool OnInitDialog() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_pVersion = nullptr;
};
