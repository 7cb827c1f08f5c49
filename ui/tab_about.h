// The "About" page: what the program and the device are, the libraries it is built on and how to
// reach the maker.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QVBoxLayout;

class TabAbout : public QWidget {
    Q_OBJECT

  public:
    explicit TabAbout(QWidget *parent = nullptr);

  private:
    QVBoxLayout *pageLayout;
    QGroupBox *groupBox;
    QVBoxLayout *groupLayout;
    QLabel *creditsLabel;
    QLabel *productLabel;
    QLabel *makerLabel;
    QLabel *webLabel;
    QLabel *emailLabel;
    QLabel *descriptionLabel;
};
