#pragma once
#include <QDialog>

class QDataWidgetMapper;
class QLineEdit;

namespace wb {

class MasterListModel;
class NavBar;
class Prompter;
struct ScreenContext;

// The scale list ("اعدادات الميزان") over table Scales, one row at a time.
// Nothing opens it: the scale link reads TblScaleSetting only.
class FrmScales : public QDialog {
    Q_OBJECT
public:
    explicit FrmScales(const ScreenContext& context, QWidget* parent = nullptr);
    void load();
    MasterListModel* model() const { return model_; }

    QLineEdit* txtSCAL_DESCRIPTION;
    QLineEdit* txtPORT_NO;
    QLineEdit* txtUnit;
    QLineEdit* txtDigi_LEN;
    QLineEdit* txtComm_String;
    NavBar* Adodc1;

public slots:
    // Writes the shown row's edits; false (and a message) when refused.
    bool commit();
    void goToRow(int row);
    void done(int r) override;

private:
    Prompter& prompter_;
    MasterListModel* model_;
    QDataWidgetMapper* mapper_;
};

}  // namespace wb
