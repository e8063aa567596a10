#pragma once

#include "platform/progress_text_sink.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

// The progress popup of long operations. All work runs on the UI thread, so
// setting a text repaints the popup at once and lets only painting and
// geometry events through; clicks and keys wait until the operation is done.
class CWaitPopup : public QWidget, public CProgressTextSink
{
    Q_OBJECT

public:
    CWaitPopup();
    ~CWaitPopup() override;

    // A borderless popup of 300 x 50 pixels centred over its owner, shown at
    // once. Images may be null; a negative index means no icon.
    bool Create(QWidget *owner, const QList<QPixmap> *images, int imageIndex);

    void SetText(const QString &text) override;
    QString Text() const { return m_text; }

    // Paints the popup into the painter; without one the popup repaints itself.
    void Draw(QPainter *painter = nullptr);

    // While a modal window (a message, a question) is shown the popup is
    // hidden, so it never covers what the user must answer; it comes back
    // when that window goes.
    bool IsSteppedAside() const { return m_steppedAside; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_text;
    QWidget *m_owner = nullptr;
    const QList<QPixmap> *m_images = nullptr;
    int m_imageIndex = -1;
    QFont m_boldFont;
    QPointer<QWidget> m_modal; // the modal window the popup stepped aside for
    bool m_steppedAside = false;
};
