// The program's one window: the pages "MD", "Update" and "About" in a tab widget.
#pragma once

#include <QDialog>

class QTabWidget;

class TabDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TabDialog(QWidget *parent = nullptr);

  private:
    QTabWidget *tabWidget;
};
