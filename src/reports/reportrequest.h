#pragma once
#include "reports/reportengine.h"

#include <QMap>
#include <QString>

#include <functional>

class QWidget;

namespace wb::reports {

// Our stand-in for the report control: the callers set the same members in
// the same order (data file, password, report file, formulas by slot, record
// selection) and set the action to 1 to produce the report.
class ReportRequest {
public:
    ReportRequest(Database& db, AppSession& session, Prompter& prompter);

    void setDataFiles(int slot, const QString& file) { dataFiles_[slot] = file; }
    QString dataFiles(int slot) const { return dataFiles_.value(slot); }

    // Kept only for the calling order; the engine reads through the
    // application's open connection. Never shown or logged.
    void setPassword(const QString& password) { password_ = password; }
    bool hasPassword() const { return !password_.isEmpty(); }

    // A bare file name, looked up in the layouts folder beside the program.
    void setReportFileName(const QString& name) { reportFile_ = name; }
    const QString& reportFileName() const { return reportFile_; }

    // "Name='value'" with apostrophes in value doubled; a later assignment
    // to a slot replaces the earlier one.
    void setFormulas(int slot, const QString& text) { formulas_[slot] = text; }
    QString formulas(int slot) const { return formulas_.value(slot); }
    const QMap<int, QString>& allFormulas() const { return formulas_; }

    // " {Table.Field} op literal", or empty for every row.
    void setSelectionFormula(const QString& text) { selection_ = text; }
    const QString& selectionFormula() const { return selection_; }

    // A step run just before the engine reads its source, in one transaction
    // and under one station lock with that read: a saved query defined there
    // is the one read, whatever other stations define at the same moment.
    // What the step throws leaves setAction as it was thrown. The step serves
    // one setAction(1): it is cleared after it, whatever happened.
    void setBeforeRead(std::function<void()> step) { beforeRead_ = std::move(step); }
    const std::function<void()>& beforeRead() const { return beforeRead_; }

    // The camera pictures a layout's photo images print, asked for only by a
    // layout that has one, after the source is read. Kept until replaced.
    void setPhotos(std::function<Photos()> source) { photos_ = std::move(source); }
    const std::function<Photos()>& photos() const { return photos_; }

    // 1 produces the report now; other values do nothing.
    void setAction(int action);
    const ReportResult& lastResult() const { return last_; }

    // Parent window for the preview.
    void setParentWidget(QWidget* w) { parent_ = w; }

    // Discards every member, as a freshly created control.
    void reset();

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    QMap<int, QString> dataFiles_;
    QString password_;
    QString reportFile_;
    QMap<int, QString> formulas_;
    QString selection_;
    std::function<void()> beforeRead_;
    std::function<Photos()> photos_;
    ReportResult last_;
    QWidget* parent_ = nullptr;
};

}  // namespace wb::reports
