#pragma once

#include <QList>
#include <QString>

// Settings of the open project that several windows use directly. They are
// stored in the project's setup table, loaded when a project opens and saved
// when it closes (CTalDoc::LoadSettings, CTalDoc::SaveSettings).

// The Windows character set number of the project's texts: the UI fonts and
// case folding follow it. 0 until a project sets it.
extern int g_charSet;

// Colours (0x00BBGGRR) of the coding colour filter.
extern QList<int> g_colorCodingsFilter;
// Colours the coding filter's popup has shown the user: one of them missing
// from the filter was unticked there. A colour in use that is neither in the
// filter nor here was never offered and is shown.
extern QList<int> g_colorCodingsOffered;
// Colours selected in the code colour filter.
extern QList<int> g_colorCodesFilter;
// Colours selected in the text colour filter.
extern QList<int> g_colorTextFilter;
// Codes on the code tool bar, in tool bar order.
extern QList<int> g_toolbarCodeIds;

// The list's text form: each number followed by "|" ("12|7|"); empty for an
// empty list.
QString FormatSettingsList(const QList<int> &values);
// Every run of characters ending in "|" gives one number (its leading decimal
// integer, 0 when there is none); text after the last "|" is ignored.
QList<int> ParseSettingsList(const QString &text);
