// The "Settings" panel of the MD page: how a cartridge is read. Keeps the value of each choice for
// the dump commands; the Info report preselects the mapper type, the ROM size and the save size.
// Below the lists and the verify check box, "Read twice" asks a ROM dump to read the cartridge
// twice and compare the reads.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class Settings : public QGroupBox {
    Q_OBJECT

  public:
    explicit Settings(QWidget *parent = nullptr);

    // Each moves the visible choice and stores its value; a value with no row changes nothing.
    void selectMMCType(int value);
    void selectRomSize(int value);
    void selectSAVSize(int value);

  public slots:
    void setItem0(int type);
    void setItem1(int index);
    void setItem2(int index);
    void setItem3(int index);
    void setCheck(int index);
    int getMMCType();
    int getRomSize();
    int getSAVType();
    int getSAVSize();
    bool getCheckType();
    bool getReadTwice();

  private:
    QComboBox *mmcTypeBox;
    QComboBox *romSizeBox;
    QComboBox *ramTypeBox;
    QComboBox *ramSizeBox;
    QLabel *mmcTypeLabel;
    QLabel *romSizeLabel;
    QLabel *ramTypeLabel;
    QLabel *ramSizeLabel;
    QCheckBox *verifyBox;
    int mmcType;
    int romSize;
    int savType;
    int savSize;
    bool checkType;
    QVBoxLayout *labelColumn;
    QVBoxLayout *comboColumn;
    QVBoxLayout *checkColumn;
    QHBoxLayout *fieldsRow;
    QVBoxLayout *panelLayout;
    QCheckBox *readTwiceBox;
};
