#include "tab_dialog.h"

#include "firmware_update_tab.h"
#include "main_tab.h"
#include "tab_about.h"

#include <QTabWidget>
#include <QVBoxLayout>

TabDialog::TabDialog(QWidget *parent) : QDialog(parent) {
    // The build date tells users which build they run when they report a problem.
    setWindowTitle(tr("ZU Dezedu 3.0 build - ") + QStringLiteral(__DATE__));

    tabWidget = new QTabWidget;
    tabWidget->addTab(new MainTab(), tr("MD"));
    tabWidget->addTab(new FirmwareUpdateTab(), tr("Update"));
    tabWidget->addTab(new TabAbout(), tr("About"));

    QVBoxLayout *layout = new QVBoxLayout;
    layout->addWidget(tabWidget);
    setLayout(layout);
}
