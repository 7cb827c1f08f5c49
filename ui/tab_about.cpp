/*
 * Builds the About page: one group box holding a column of labels for credits, product, maker
 * notice, web site, support email and description. Labels with free text are set to plain text, so
 * nothing in them is read as markup. Only the two link labels use rich text, and both their target
 * and their text pass through link, which escapes them before they go into the anchor.
 */
#include "tab_about.h"

#include "build_settings.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Both parts are HTML-escaped, so a quote or an & in a configured address cannot end the href
// attribute or add markup. For example, the text a&b becomes a&amp;b.
QString link(const QString &target, const QString &text) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

TabAbout::TabAbout(QWidget *parent) : QWidget(parent) {
    // A layout constructed with a widget as parent installs itself on that widget, so neither the
    // page nor the group box needs a setLayout call.
    pageLayout = new QVBoxLayout(this);
    groupBox = new QGroupBox(tr("Pelko Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(groupBox);

    creditsLabel = new QLabel(
        tr("* Squirrel 3.1 stable: the mapper scripts run on our own interpreter compatible "
           "with it;\n"
           "  the Squirrel language is by Alberto Demichelis\n"
           "\n"
           "* Qt 5.7 or later, used under the GNU Lesser General Public License version 3;\n"
           "  Copyright (C) The Qt Company Ltd. and other contributors"),
        groupBox);
    // Plain text keeps the \n breaks as line breaks and shows any angle brackets literally,
    // instead of letting QLabel guess the format.
    creditsLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(creditsLabel);

    productLabel = new QLabel(tr("MD Cartridge Dumper"), groupBox);
    productLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(productLabel);

    // The notice comes from build_settings.h as UTF-8 bytes, which is why it goes through
    // fromUtf8.
    makerLabel = new QLabel(QString::fromUtf8(ZU_MAKER_NOTICE), groupBox);
    makerLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(makerLabel);

    const QString web = QStringLiteral(ZU_WEB_ADDRESS);
    webLabel = new QLabel(tr("Web site: ") + link(web, web), groupBox);
    webLabel->setTextFormat(Qt::RichText);
    // Qt hands a clicked link to the desktop's default handler. The mailto: prefix on the email
    // link below makes a click open a mail client.
    webLabel->setOpenExternalLinks(true);
    groupLayout->addWidget(webLabel);

    const QString support = QStringLiteral(ZU_SUPPORT_ADDRESS);
    emailLabel =
        new QLabel(tr("Email: ") + link(QStringLiteral("mailto:") + support, support), groupBox);
    emailLabel->setTextFormat(Qt::RichText);
    emailLabel->setOpenExternalLinks(true);
    groupLayout->addWidget(emailLabel);

    descriptionLabel =
        new QLabel(tr("This program and device, called set, enables to:\n"
                      "- make game backups from owned cartridges and play them on PC,\n"
                      "- transfer game saves between cartridge and PC,\n"
                      "- test written by yourself games directly on console \n"
                      "  (rewritable cartridge required).\n"),
                   groupBox);
    descriptionLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(descriptionLabel);

    pageLayout->addWidget(groupBox);
}
