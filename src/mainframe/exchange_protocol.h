#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Shows the protocol of an exchange import: with the desktop's program for
// text files (`opener`; none: the desktop's own), else in a window of the
// program, which is returned (null when the desktop took it).
QDialog *ShowExchangeProtocol(QWidget *parent, const QString &path,
                              const std::function<bool(const QString &)> &opener);
