/*
 * Turns a filled-in request into laid-out pages and sends them to a PDF file, the printer or a
 * preview. The run method drives the path: prepare checks the request, loads the layout, reads and
 * filters the rows and lays out the pages, and the output settings are read only after that
 * succeeds. Failures travel as message texts, an empty one meaning success, and run shows the
 * message once at its end. A request that carries a step before its read takes a second route
 * through prepare, which adds a transaction and a lock around that step and the read.
 */
#include "reports/reportengine.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "data/database.h"
#include "reports/output.h"
#include "reports/reportrequest.h"

#include <QDir>
#include <QFileInfo>

namespace wb::reports {

ReportEngine::ReportEngine(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter) {}

QString ReportEngine::layoutsDir() const {
    const QString dir = session_.AppDir.isEmpty() ? appDir() : session_.AppDir;
    return QDir(dir).filePath(QStringLiteral("layouts"));
}

QString ReportEngine::prepare(const ReportRequest& request, std::optional<RenderedReport>* out, int* rowCount) {
    if (!request.beforeRead()) return prepare(request, out, rowCount, false);
    // The caller's step (a saved query defined for this report) and the read
    // of the source form one transaction under the saved-query lock; the
    // step's own failure goes to the caller as it was thrown.
    db_.begin();
    QString error;
    try {
        db_.lock(Database::Lock::SavedQueries);
        request.beforeRead()();
        error = prepare(request, out, rowCount, true);
    } catch (...) {
        // The transaction is still open here when the lock or the step throws. A throw from inside
        // prepare has normally ended it already, because EndLocked commits while the stack
        // unwinds, hence the check before rolling back.
        if (db_.inTransaction()) db_.rollback();
        throw;
    }
    return error;
}

QString ReportEngine::prepare(const ReportRequest& request, std::optional<RenderedReport>* out, int* rowCount,
                              bool locked) {
    // Whatever ends the preparation early ends the transaction too, keeping the step's work.
    struct EndLocked {
        Database& db;
        // A reference to the parameter, so setting it to false further down disarms the
        // destructor.
        bool& locked;
        ~EndLocked() {
            if (!locked) return;
            try {
                // A DbError must not escape a destructor, so it is dropped and the message already
                // being returned stands.
                db.commit();
            } catch (const DbError&) {
            }
        }
    } endLocked{db_, locked};
    const QString name = request.reportFileName().trimmed();
    if (name.isEmpty()) return QStringLiteral("لم يحدد ملف التقرير");
    // A bare name only: the layouts folder is the one place layouts come from.
    if (name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return QStringLiteral("اسم ملف التقرير \"%1\" يجب أن يكون اسم ملف فقط بلا مجلد").arg(name);
    const QString path = QDir(layoutsDir()).filePath(name);
    if (!QFileInfo(path).isFile())
        return QStringLiteral("ملف التقرير \"%1\" غير موجود في المجلد:\n%2")
            .arg(name, QDir::toNativeSeparators(layoutsDir()));

    QString err;
    const std::optional<Layout> layout = Layout::load(path, &err);
    if (!layout) return QStringLiteral("تعذر قراءة ملف التقرير \"%1\":\n%2").arg(name, err);

    Formulas formulas;
    for (auto it = request.allFormulas().begin(); it != request.allFormulas().end(); ++it) {
        // An empty slot defines nothing; it is skipped before parsing so that it does not count as
        // an invalid formula.
        if (it.value().trimmed().isEmpty()) continue;
        const auto f = parseFormula(it.value(), &err);
        if (!f) return QStringLiteral("صيغة غير صالحة في الخانة %1:\n%2").arg(it.key()).arg(err);
        // Slots come in ascending order and insert replaces, so if slots 50 and 54 set the same
        // name, in whatever letter case, the value from 54 stays.
        formulas.insert(f->name.toLower(), f->value);
    }

    const auto selection = Condition::parse(request.selectionFormula(), &err);
    if (!selection) return QStringLiteral("شرط اختيار السجلات غير صالح:\n%1").arg(err);
    // The table part is optional, but when given it must name the layout's own source, ignoring
    // case: a condition on Users is refused by a layout that reads another table.
    if (!selection->table().isEmpty() && selection->table().compare(layout->source, Qt::CaseInsensitive) != 0)
        return QStringLiteral("شرط اختيار السجلات يشير إلى الجدول \"%1\" والتقرير يقرأ \"%2\"")
            .arg(selection->table(), layout->source);

    DataSet data;
    try {
        QStringList wanted = layout->referencedNames();
        // The layout may not print the field the selection tests, so it is asked for as well; the
        // filter below needs its column.
        if (!selection->isEmpty()) wanted << selection->field();
        data = loadSource(db_, layout->source, layout->orderBy, wanted);
    } catch (const DbError& e) {
        return QStringLiteral("تعذر قراءة بيانات التقرير \"%1\" من \"%2\":\n%3").arg(name, layout->source, e.message());
    }
    if (locked) {
        // The source is read: the lock goes before the pages are drawn.
        db_.commit();
        // Without this, EndLocked would commit a second time on return.
        locked = false;
    }
    if (!selection->isEmpty()) {
        const int col = data.indexOf(selection->field());
        if (col < 0)
            return QStringLiteral("شرط اختيار السجلات يشير إلى الحقل \"%1\" وهو غير موجود في \"%2\"")
                .arg(selection->field(), layout->source);
        QVector<QVector<QVariant>> kept;
        // Filtering happens here on the rows in memory, not in the query. Each row is tested
        // before it is moved, and the kept rows stay in the order they were read.
        for (auto& row : data.rows)
            if (selection->matches(row[col])) kept.push_back(std::move(row));
        data.rows = std::move(kept);
    }
    // Counted after the selection: 10 rows read with 3 matching give 3.
    if (rowCount) *rowCount = int(data.rows.size());
    const Photos photos = layout->usesPhotos() && request.photos() ? request.photos()() : Photos{};
    try {
        *out = Renderer::render(*layout, data, formulas, QDateTime::currentDateTime(), photos);
    } catch (const Failure& e) {
        return QStringLiteral("تعذر رسم التقرير \"%1\":\n%2").arg(name, e.message());
    }
    return {};
}

ReportResult ReportEngine::run(const ReportRequest& request, QWidget* parent) {
    ReportResult result;
    std::optional<RenderedReport> report;
    result.error = prepare(request, &report, &result.rows);
    if (result.error.isEmpty()) {
        // Rows and pages are filled in before any output, so they stay in the result even when the
        // output then fails.
        result.pages = report->pageCount();
        const OutputSettings out =
            readOutputSettings(session_.AppDir.isEmpty() ? appDir() : session_.AppDir, &result.error);
        if (result.error.isEmpty()) {
            switch (out.destination) {
            case OutputSettings::Destination::Pdf: {
                result.pdfFile = pdfFilePath(out.pdfDir, request.reportFileName());
                bool cancelled = false;
                result.error = writePdf(*report, result.pdfFile,
                                        progressWindow(parent, QStringLiteral("جارى كتابة التقرير...")), &cancelled);
                // A path is left in the result only for a PDF that was written to the end.
                if (!result.error.isEmpty() || cancelled) result.pdfFile.clear();
                result.cancelled = cancelled;
                break;
            }
            case OutputSettings::Destination::Printer:
                result.error = printToDefaultPrinter(*report, progressWindow(parent, QStringLiteral("جارى الطباعة...")));
                break;
            case OutputSettings::Destination::Preview:
                showPreview(*report, prompter_, parent);
                break;
            }
        }
    }
    // Cancelling leaves the error empty, so it must be tested separately: the run is not ok, yet
    // no message appears.
    result.ok = result.error.isEmpty() && !result.cancelled;
    if (!result.error.isEmpty())
        prompter_.critical(result.error);
    return result;
}

}  // namespace wb::reports
