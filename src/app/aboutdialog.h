// "О себе": the program's icon, version, name, the trademark and rights, and
// the MD5 digest of the program file, so that a field engineer can tell
// which build runs.
#pragma once

#include <QDialog>

class QLabel;

namespace silotherm {

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(const QString& programFile, QWidget* parent = nullptr);

    QLabel* Md5Label() const { return lbMd5_; }
    QLabel* VersionLabel() const { return lbVersion_; }

private:
    QLabel* lbVersion_;
    QLabel* lbMd5_;
};

}  // namespace silotherm
