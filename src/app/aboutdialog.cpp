/*
 * Builds the "О себе" dialog: the icon in a column to the left of five text lines, then the MD5
 * line and the OK button across the full width. The labels a caller may need to read are given
 * object names and exposed through accessors.
 */
#include "app/aboutdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/programinfo.h"
#include "views/dialoglook.h"

namespace silotherm {

TfmAbout::TfmAbout(const QString& programFile, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmAbout"));
    setWindowTitle(QStringLiteral("О себе"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    lbVersion_ = new QLabel(QStringLiteral("Версия : ") + ProgramVersion(), this);
    lbVersion_->setObjectName(QStringLiteral("lbVersion"));
    auto* product = new QLabel(ProductName(), this);
    QFont big = product->font();
    big.setBold(true);
    // The product name is bold and 1.4 times the default size, for example 10 pt becomes 14 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    product->setFont(big);
    auto* internal = new QLabel(InternalName(), this);
    auto* trademark = new QLabel(QStringLiteral("Торговый знак : ") + ProgramTrademark(), this);
    auto* rights = new QLabel(QStringLiteral("Права : ") + ProgramCopyright(), this);
    // An empty digest is shown as a dash, so the line never ends in a bare "MD5: ".
    const QString md5 = FileMd5Hex(programFile);
    lbMd5_ = new QLabel(QStringLiteral("MD5: ") + (md5.isEmpty() ? QStringLiteral("—") : md5), this);
    lbMd5_->setObjectName(QStringLiteral("lbMd5"));
    // Selectable so the digest can be copied and compared by hand.
    lbMd5_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans rows 0 to 4, alongside the five text lines, and sits at their top.
    layout->addWidget(icon, 0, 0, 5, 1, Qt::AlignTop);
    layout->addWidget(product, 0, 1);
    layout->addWidget(lbVersion_, 1, 1);
    layout->addWidget(internal, 2, 1);
    layout->addWidget(trademark, 3, 1);
    layout->addWidget(rights, 4, 1);
    // The digest and the buttons span both columns, so a long hex string is not squeezed into the
    // text column.
    layout->addWidget(lbMd5_, 5, 0, 1, 2);
    layout->addWidget(buttons, 6, 0, 1, 2);
    // Extra width goes to the text column; the icon column keeps the pixmap's width.
    layout->setColumnStretch(1, 1);
    FitTitle(this);
}

}  // namespace silotherm
