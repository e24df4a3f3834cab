#pragma once
#include "reports/dataset.h"
#include "reports/layout.h"
#include "reports/renderer.h"

#include <QMap>
#include <QString>
#include <optional>

class QWidget;

namespace wb {
class AppSession;
class Database;
class Prompter;
}  // namespace wb

namespace wb::reports {

class ReportRequest;

// What one run produced; the callers do not look at it, tests and the
// benchmark do.
struct ReportResult {
    bool ok = false;
    QString error;    // the Arabic message shown
    QString pdfFile;  // PDF destination only
    int pages = 0;
    int rows = 0;
    bool cancelled = false;  // the operator stopped it; nothing was written
};

// Runs a request: finds the layout beside the program, reads the rows through
// the application's connection, applies formulas and the record selection,
// lays out the pages and sends them where settings.ini says. Every failure is
// shown as an Arabic message and returned; nothing throws but what a
// caller's step before the read throws (ReportRequest::setBeforeRead).
class ReportEngine {
public:
    ReportEngine(Database& db, AppSession& session, Prompter& prompter);
    ReportResult run(const ReportRequest& request, QWidget* parent = nullptr);

    // The steps, for callers that need only part of the way (tests, benchmark).
    // Each returns an empty text or the Arabic message.
    QString layoutsDir() const;
    QString prepare(const ReportRequest& request, std::optional<RenderedReport>* out, int* rows = nullptr);

private:
    // locked: inside the caller step's transaction, committed once the source is read.
    QString prepare(const ReportRequest& request, std::optional<RenderedReport>* out, int* rows, bool locked);
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb::reports
