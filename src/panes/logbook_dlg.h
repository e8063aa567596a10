#pragma once

#include "panes/browser_edit_source.h"
#include "panes/rich_tool_window.h"

#include <QByteArray>

#include <functional>

// The project's logbook: one rich-text journal, newest entry first, each
// entry headed by the date and time and the user's name. The frame fills the
// buffer before the window opens and stores it when the window asks.
class CLogbookDlg : public CRichToolWindow, public CPendingEditor
{
    Q_OBJECT

public:
    CLogbookDlg(QWidget *parent, QWidget *notifyOwner);

    QByteArray &LogbookBuffer() { return m_buffer; }
    void SetUserName(const QString &name) { m_userName = name; }
    // The stored logbook could not be read: it is shown read-only, so that no
    // save can put an empty text over it.
    void SetDamaged(bool damaged) { m_damaged = damaged; }
    bool IsChanged() const { return m_changed; }
    bool IsReadOnly() const { return m_damaged; }

    // Streams the editor into the buffer and asks the owner to store it;
    // false when the owner refused.
    bool SaveLogbook();
    void NewEntry();

    // Asks the frame to store the buffer (the owner's answer); set by the frame.
    std::function<bool()> m_store;
    std::function<void(const QString &)> m_tell;
    // Tells that a store was refused and the words stay in the window; unset:
    // m_tell.
    std::function<void(const QString &)> m_tellRefusedSave;
    std::function<QString()> m_chooseExportPath;
    // The date and time of a new entry (tests replace it).
    std::function<QString()> m_now;

    bool ExportRtf(const QString &path);
    void Print();

    bool SavePendingEdits() override;
    bool RefusedWords(QString &holder, QByteArray &rtf) override;
    void RefusedWordsKept() override { m_refusedWordsKept = true; }
    bool OnToolCommand(int command) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnSaveRtf();

    QWidget *m_pNotifyOwner = nullptr;
    QByteArray m_buffer;
    QString m_userName;
    bool m_initialised = false;
    bool m_damaged = false;
    bool m_saveRefused = false; // the last store was refused
    bool m_refusedWordsKept = false; // and its words are in a file
};
