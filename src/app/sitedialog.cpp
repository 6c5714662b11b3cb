/*
 * A form of four line edits for the site details (region, district, town and elevator), filled
 * from a SiteDetails and read back in the same order by Details.
 */
#include "app/sitedialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

TfmProp::TfmProp(const SiteDetails& details, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmProp"));
    setWindowTitle(QStringLiteral("Ввод реквизитов"));
    // Captions, object names and starting values in field order: row i becomes fields_[i].
    const struct {
        const char* caption;
        const char* name;
        // A reference into details, used only while the constructor runs.
        const std::string& value;
    } rows[] = {
        {"Область", "edRegion", details.Region},
        {"Район", "edDistrict", details.District},
        {"Город", "edTown", details.Town},
        {"Элеватор", "edElevator", details.Elevator},
    };
    auto* form = new QFormLayout;
    // Exactly four rows, matching the fixed size of fields_.
    for (int i = 0; i < 4; ++i) {
        fields_[i] = new QLineEdit(QString::fromStdString(rows[i].value), this);
        fields_[i]->setObjectName(QString::fromLatin1(rows[i].name));
        form->addRow(QString::fromUtf8(rows[i].caption), fields_[i]);
    }
    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave"),
                                             QStringLiteral("Отмена"), QStringLiteral("btCancel")).row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    FitTitle(this);
    setMinimumWidth(380);
}

SiteDetails TfmProp::Details() const {
    // The texts are returned as typed, without trimming. The brace list relies on SiteDetails
    // declaring Region, District, Town and Elevator in that order.
    return {fields_[0]->text().toStdString(), fields_[1]->text().toStdString(), fields_[2]->text().toStdString(),
            fields_[3]->text().toStdString()};
}

}  // namespace silotherm
