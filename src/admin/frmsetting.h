#pragma once
#include "admin/companynames.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace wb {

class Prompter;
struct ScreenContext;

// The company names dialog ("اعدادات"): the two lines that head every
// printed ticket and report. The main window re-reads them when it closes.
class FrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit FrmSetting(const ScreenContext& context, QWidget* parent = nullptr);
    void load();

    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;

public slots:
    void ok();

private:
    Prompter& prompter_;
    CompanyNames names_;
};

}  // namespace wb
