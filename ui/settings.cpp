/*
 * Builds the Settings panel from four tables of SettingItem rows, one per combo box, and caches a
 * value per list for the dump commands to read through the getters. A user's choice arrives from
 * activated as a row position, and setItem0..3 turn it into that row's value. The select methods
 * go the other way, from a value to its row. The verify box is mirrored into checkType, while Read
 * twice is read from its box on demand. The cached values start as each table's first value,
 * matching the first row that fillChoices selects.
 */
#include "settings.h"

#include "setting_item.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Each row is inserted at its own item.index, while rowAt looks rows up by their position in the
// table. A choice therefore maps to the right value only when each row's index equals its
// position.
template <typename Rows> void fillChoices(QComboBox *box, const Rows &items) {
    for (const SettingItem &item : items)
        box->insertItem(item.index, QString::fromLatin1(item.text));
    // The box starts on its first row, matching the cached values the constructor takes from
    // element 0 of each table.
    box->setCurrentIndex(0);
}

// The row at `index`, or nullptr for a position outside the list.
template <typename Rows> const SettingItem *rowAt(const Rows &items, int index) {
    // Negative positions are rejected before the cast, so the size_t comparison cannot wrap. For
    // example, with a four-row table, positions -1 and 4 both return nullptr.
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(items))
        return nullptr;
    return &items[index];
}

// This is a linear search that returns the first match, so a value listed twice always resolves to
// the earlier row.
template <typename Rows> const SettingItem *rowWithValue(const Rows &items, int value) {
    for (const SettingItem &item : items)
        if (item.value == value)
            return &item;
    return nullptr;
}

} // namespace

Settings::Settings(QWidget *parent) : QGroupBox(tr("Settings"), parent) {
    labelColumn = new QVBoxLayout;
    comboColumn = new QVBoxLayout;
    checkColumn = new QVBoxLayout;
    fieldsRow = new QHBoxLayout;
    panelLayout = new QVBoxLayout;

    mmcTypeLabel = new QLabel(QString::fromLatin1(mmc_type_label), this);
    mmcTypeBox = new QComboBox(this);
    fillChoices(mmcTypeBox, mmc_type_items);
    romSizeLabel = new QLabel(QString::fromLatin1(rom_size_label), this);
    romSizeBox = new QComboBox(this);
    fillChoices(romSizeBox, rom_size_items);
    ramTypeLabel = new QLabel(QString::fromLatin1(ram_type_label), this);
    ramTypeBox = new QComboBox(this);
    fillChoices(ramTypeBox, ram_type_items);
    ramSizeLabel = new QLabel(QString::fromLatin1(ram_size_label), this);
    ramSizeBox = new QComboBox(this);
    fillChoices(ramSizeBox, ram_size_items);

    verifyBox = new QCheckBox(tr("Verify the data after writing"), this);
    readTwiceBox = new QCheckBox(tr("Read twice"), this);
    readTwiceBox->setToolTip(tr("Dump reads the ROM twice and compares the reads"));

    // Seeding from row 0 makes the getters agree with what the boxes show before the user touches
    // them.
    checkType = false;
    mmcType = mmc_type_items[0].value;
    romSize = rom_size_items[0].value;
    savType = ram_type_items[0].value;
    savSize = ram_size_items[0].value;

    labelColumn->addWidget(mmcTypeLabel);
    labelColumn->addWidget(romSizeLabel);
    labelColumn->addWidget(ramTypeLabel);
    labelColumn->addWidget(ramSizeLabel);
    comboColumn->addWidget(mmcTypeBox);
    comboColumn->addWidget(romSizeBox);
    comboColumn->addWidget(ramTypeBox);
    comboColumn->addWidget(ramSizeBox);
    checkColumn->addWidget(verifyBox);
    checkColumn->addWidget(readTwiceBox);
    fieldsRow->addLayout(labelColumn);
    fieldsRow->addLayout(comboColumn);
    panelLayout->addLayout(fieldsRow);
    panelLayout->addLayout(checkColumn);
    setLayout(panelLayout);

    // QOverload selects the int form of activated, which carries the row position that rowAt
    // expects.
    connect(mmcTypeBox, QOverload<int>::of(&QComboBox::activated), this, &Settings::setItem0);
    connect(romSizeBox, QOverload<int>::of(&QComboBox::activated), this, &Settings::setItem1);
    connect(ramTypeBox, QOverload<int>::of(&QComboBox::activated), this, &Settings::setItem2);
    connect(ramSizeBox, QOverload<int>::of(&QComboBox::activated), this, &Settings::setItem3);
    // stateChanged passes a Qt::CheckState as an int. Only Qt::Checked sets checkType, so a
    // partially checked state reads as false.
    connect(verifyBox, &QCheckBox::stateChanged, this, &Settings::setCheck);
}

// The slots are also reachable through the meta-object, so a position outside the list is
// ignored rather than read past the table.
void Settings::setItem0(int type) {
    if (const SettingItem *row = rowAt(mmc_type_items, type))
        mmcType = row->value;
}

void Settings::setItem1(int index) {
    if (const SettingItem *row = rowAt(rom_size_items, index))
        romSize = row->value;
}

void Settings::setItem2(int index) {
    if (const SettingItem *row = rowAt(ram_type_items, index))
        savType = row->value;
}

void Settings::setItem3(int index) {
    if (const SettingItem *row = rowAt(ram_size_items, index))
        savSize = row->value;
}

void Settings::setCheck(int index) {
    checkType = (index == Qt::Checked);
}

int Settings::getMMCType() {
    return mmcType;
}

int Settings::getRomSize() {
    return romSize;
}

int Settings::getSAVType() {
    return savType;
}

int Settings::getSAVSize() {
    return savSize;
}

bool Settings::getCheckType() {
    return checkType;
}

bool Settings::getReadTwice() {
    // Read twice has no cached field, so the answer is the box state at the moment of the call.
    return readTwiceBox->isChecked();
}

// Setting the current row by program emits no `activated`, so the value is stored here.
void Settings::selectMMCType(int value) {
    const SettingItem *row = rowWithValue(mmc_type_items, value);
    if (!row)
        return;
    // row->index is the position fillChoices inserted the row at, so the box shows the row whose
    // value was asked for.
    mmcTypeBox->setCurrentIndex(row->index);
    mmcType = row->value;
}

void Settings::selectRomSize(int value) {
    const SettingItem *row = rowWithValue(rom_size_items, value);
    if (!row)
        return;
    romSizeBox->setCurrentIndex(row->index);
    romSize = row->value;
}

void Settings::selectSAVSize(int value) {
    const SettingItem *row = rowWithValue(ram_size_items, value);
    if (!row)
        return;
    ramSizeBox->setCurrentIndex(row->index);
    savSize = row->value;
}
