#pragma once

class CTalDoc;
class QWidget;

// The main window of the program for the document, with the settings of the
// running program; it is not shown yet.
QWidget *CreateMainFrame(CTalDoc &document);
